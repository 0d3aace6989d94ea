// Unused wrapped functions and methods draw the same dead-code lint as
// without the attribute, at their names.
#![deny(dead_code)]
use tfwrap::unsafe_target_feature;

#[unsafe_target_feature("sse2")]
fn unused(x: u32) -> u32 { //~ ERROR 4: function `unused` is never used
    x
}

pub struct S;

#[unsafe_target_feature("sse2")]
impl S {
    fn unused_method(&self) {} //~ ERROR 8: method `unused_method` is never used
    pub fn used(&self) {}
}
