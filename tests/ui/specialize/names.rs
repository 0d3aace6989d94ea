// Feature pieces that cannot stand in an identifier: the argument's copy is
// replaced by the error, which offers a name for `as`; the other arguments
// still get theirs.
use tfwrap::unsafe_target_feature_specialize;

#[unsafe_target_feature_specialize("sse2", "sse4.1", "avx2, avx512-vl")]
//~^ ERROR 44: feature `sse4.1` gives the module name `simd_sse4.1`, which is not a valid identifier\nname the copy with `as`: `"sse4.1" as sse41`
//~^^ ERROR 54: feature `avx512-vl` gives the module name `simd_avx2_avx512-vl`, which is not a valid identifier\nname the copy with `as`: `"avx2, avx512-vl" as avx2_avx512vl`
pub mod simd {
    pub const C: u32 = 1;
}

pub const KEPT: u32 = simd_sse2::C;
