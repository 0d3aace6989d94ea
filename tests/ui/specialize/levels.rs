// The x86-64 levels: copies named after them, and a level beside a feature
// that makes no identifier, whose error offers a name spelt from both.
use tfwrap::unsafe_target_feature_specialize;

#[unsafe_target_feature_specialize("x86-64-v2", "x86-64-v3, sse4.1", "x86-64-v4" as v4)]
//~^ ERROR 49: feature `sse4.1` gives the module name `simd_x86_64_v3_sse4.1`, which is not a valid identifier\nname the copy with `as`: `"x86-64-v3, sse4.1" as x86_64_v3_sse41`
pub mod simd {
    pub fn f() {}
}

pub fn kept() {
    simd_x86_64_v2::f();
    simd_v4::f();
}
