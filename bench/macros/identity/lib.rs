//! The floor for the macro benchmarks: attributes with tfwrap's names that
//! hand the item back untouched, so only the proc-macro round trip is paid.
use proc_macro::TokenStream;

#[proc_macro_attribute]
pub fn unsafe_target_feature(_attr: TokenStream, item: TokenStream) -> TokenStream {
    item
}

#[proc_macro_attribute]
pub fn unsafe_target_feature_specialize(_attr: TokenStream, item: TokenStream) -> TokenStream {
    item
}
