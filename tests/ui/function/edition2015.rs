//@ edition: 2015
// In a 2015 crate `::core` names a module of the crate root: the refusals
// must still reach the user as themselves.
extern crate tfwrap;
use tfwrap::unsafe_target_feature;

#[unsafe_target_feature("avx2")]
pub const fn f() {}
//~^ ERROR 5: unsupported by #[unsafe_target_feature(...)]

pub struct S;

#[unsafe_target_feature("avx2")]
impl S {
    #[cold] //~ ERROR 5: unsupported by #[unsafe_target_feature(...)]
    pub fn g(&self) {}
    pub fn h(&self) -> u32 {
        1
    }
}

#[unsafe_target_feature("avx2")]
unsafe impl Send for S {}
//~^ ERROR 1: unsupported by #[unsafe_target_feature(...)]
