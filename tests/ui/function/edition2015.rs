//@ edition: 2015
// In a 2015 crate `::core` names a module of the crate root: the refusals
// must still reach the user as themselves.
extern crate tfwrap;
use tfwrap::unsafe_target_feature;

#[unsafe_target_feature("avx2")]
pub const fn f() {}
//~^ ERROR 5: unsupported by #[unsafe_target_feature(...)]
//~+ a `const fn` cannot call the `#[target_feature]` function that #[unsafe_target_feature(...)] writes; keep the function without the attribute

pub struct S;

#[unsafe_target_feature("avx2")]
impl S {
    #[track_caller] //~ ERROR 5: unsupported by #[unsafe_target_feature(...)]
//~+ #[unsafe_target_feature(...)] cannot tell whether this attribute belongs on the safe wrapper or on the inner `#[target_feature]` function; keep it in a second `impl` block without the attribute
    pub fn g(&self) {}
    pub fn h(&self) -> u32 {
        1
    }
}

#[unsafe_target_feature("avx2")]
unsafe impl Send for S {}
//~^ ERROR 1: unsupported by #[unsafe_target_feature(...)]
//~+ an `unsafe impl` has no functions for #[unsafe_target_feature(...)] to make safe; put the attribute on an `impl` block of functions
