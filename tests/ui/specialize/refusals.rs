// Under `unsafe_target_feature_specialize` the refusals keep their first
// line and name the macro written on the second; each copy's error is the
// same, reported once.
use tfwrap::unsafe_target_feature_specialize;

#[unsafe_target_feature_specialize("sse2", "avx2")]
pub mod copies {
    pub async fn later() {} //~ ERROR 9: unsupported by #[unsafe_target_feature(...)]
    //~+ #[unsafe_target_feature_specialize(...)] would enable the features while the future is made, not while it runs; write the SIMD work in a plain `fn` with the attribute and call it from the `async fn`

    pub struct S;

    impl S {
        pub fn boxed(self: Box<Self>) {} //~ ERROR 26: unsupported by #[unsafe_target_feature(...)]
        //~+ #[unsafe_target_feature_specialize(...)] supports the receivers `self`, `&self` and `&mut self`; write one of those, or keep this method in a second `impl` block without the attribute
    }

    impl S {
        #[for_target_feature("avx2")] //~ ERROR 9: unsupported by #[unsafe_target_feature(...)]
        //~+ a `#[for_target_feature(...)]` mark selects the items written directly in a module under #[unsafe_target_feature_specialize(...)]; mark the whole `impl` block, or move the function to a marked `impl` block of its own
        pub fn marked(&self) {}
    }

    pub fn uses() {
        let _ = later();
        Box::new(S).boxed();
    }
}

// A mark where no module copy reads it.
#[tfwrap::unsafe_target_feature("avx2")]
#[for_target_feature("avx2")] //~ ERROR 1: unsupported by #[unsafe_target_feature(...)]
//~+ a `#[for_target_feature(...)]` mark selects the items written directly in a module under #[unsafe_target_feature_specialize(...)]; write the function in such a module, or drop the mark
pub fn marked() {}
