// A mark that names a feature no copy has (conditional copies included)
// keeps its item out of every copy: a warning at the mark says so and lists
// the copies (an error here, under `deny`). A feature list with a space is
// our error at the literal, before rustc's "not valid" feature.
#![deny(deprecated)]
use tfwrap::{unsafe_target_feature, unsafe_target_feature_specialize};

#[unsafe_target_feature_specialize("sse2", conditional("avx2,fma", target_arch = "x86_64"))]
pub mod simd {
    #[for_target_feature("avx2,fma")] //~ ERROR 26: use of deprecated constant `_::FOR_TARGET_FEATURE_MATCHES_NO_COPY`: `#[for_target_feature("avx2,fma")]` names a feature that no copy has, so this item is in none of them (the copies: `simd_sse2`, `simd_avx2_fma`); a mark names one feature: write one mark per feature
    pub fn both() {}

    #[for_target_feature("avx")] //~ ERROR 26: use of deprecated constant `_::FOR_TARGET_FEATURE_MATCHES_NO_COPY`: `#[for_target_feature("avx")]` names a feature that no copy has, so this item is in none of them (the copies: `simd_sse2`, `simd_avx2_fma`)
    pub fn typo() {}

    // Features of the conditional copy count.
    #[for_target_feature("fma")]
    pub fn fused() {}

    #[for_target_feature("sse2")]
    pub fn baseline() {}
}

#[unsafe_target_feature("avx2, fma")] //~ ERROR 25: the feature list `avx2, fma` has a space, which rustc would read as part of a feature's name; write "avx2,fma"
pub fn spaced() {}

#[unsafe_target_feature_specialize("sse2", "avx2 ,fma")] //~ ERROR 44: the feature list `avx2 ,fma` has a space, which rustc would read as part of a feature's name; write "avx2,fma"
pub mod spaced_copies {
    pub fn f() {}
}

pub fn uses() {
    simd_sse2::baseline();
    spaced_copies_sse2::f();
}
