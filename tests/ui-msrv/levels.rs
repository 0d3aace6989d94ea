// Compiled by scripts/msrv.sh with Rust 1.63, whose rustc accepts no
// AVX-512 target feature: x86-64-v4 is refused at its literal, the other
// levels still get their copies.
use tfwrap::unsafe_target_feature_specialize;

#[unsafe_target_feature_specialize("x86-64-v3", "x86-64-v4" as v4, conditional("x86-64-v4", unix))]
//~^ ERROR 49: `x86-64-v4` needs Rust 1.89 or newer, the first that accepts its target features (this is Rust 1.63)
//~^^ ERROR 80: `x86-64-v4` needs Rust 1.89 or newer, the first that accepts its target features (this is Rust 1.63)
pub mod simd {
    pub fn f() {}
}

pub fn kept() {
    simd_x86_64_v3::f()
}
