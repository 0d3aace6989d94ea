//! The floor of a C++-backed proc macro: tfwrap's attribute names, the item
//! handed back untouched after one call into the C++ archive.
use proc_macro::TokenStream;

extern "C" {
    fn floor_identity(n: usize) -> usize;
}

fn pass(item: TokenStream) -> TokenStream {
    // SAFETY: a pure function of its argument.
    let _ = unsafe { floor_identity(item.clone().into_iter().count()) };
    item
}

#[proc_macro_attribute]
pub fn unsafe_target_feature(_attr: TokenStream, item: TokenStream) -> TokenStream {
    pass(item)
}

#[proc_macro_attribute]
pub fn unsafe_target_feature_specialize(_attr: TokenStream, item: TokenStream) -> TokenStream {
    pass(item)
}
