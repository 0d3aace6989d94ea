//! Run-time dispatch: each copy of the kernels as a table of function
//! pointers, and the choice of the best table this CPU can run, made once.
//!
//! The functions of a specialized copy are safe to call by their signature,
//! but running them on a CPU without the copy's features is undefined
//! behaviour. So a table is only ever handed out after its CPU check passed.

use std::sync::OnceLock;

use crate::kernels::scalar;

/// One copy of the kernels.
pub struct Kernels {
    /// The module the functions come from.
    pub name: &'static str,
    /// The target features the copy was compiled with.
    pub features: &'static str,
    supported: fn() -> bool,
    pub dot: fn(&[f32], &[f32]) -> f32,
    pub sum_sq: fn(&[f32]) -> f32,
    pub count_byte: fn(&[u8], u8) -> usize,
}

impl Kernels {
    /// Whether this CPU has the copy's target features.
    pub fn is_supported(&self) -> bool {
        (self.supported)()
    }
}

/// The plain-Rust reference, which runs everywhere.
pub static SCALAR: Kernels = Kernels {
    name: "scalar",
    features: "baseline",
    supported: || true,
    dot: scalar::dot,
    sum_sq: scalar::sum_sq,
    count_byte: scalar::count_byte,
};

#[cfg(target_arch = "x86_64")]
static SSE2: Kernels = Kernels {
    name: "kernels_sse2",
    features: "sse2",
    supported: || is_x86_feature_detected!("sse2"),
    dot: crate::kernels::kernels_sse2::dot,
    sum_sq: crate::kernels::kernels_sse2::sum_sq,
    count_byte: crate::kernels::kernels_sse2::count_byte,
};

#[cfg(target_arch = "x86_64")]
static AVX2_FMA: Kernels = Kernels {
    name: "kernels_avx2_fma",
    features: "avx2,fma",
    supported: || is_x86_feature_detected!("avx2") && is_x86_feature_detected!("fma"),
    dot: crate::kernels::kernels_avx2_fma::dot,
    sum_sq: crate::kernels::kernels_avx2_fma::sum_sq,
    count_byte: crate::kernels::kernels_avx2_fma::count_byte,
};

/// Every copy built for this target, scalar first, then the others from the
/// narrowest to the widest instruction set.
#[cfg(target_arch = "x86_64")]
static COPIES: [&Kernels; 3] = [&SCALAR, &SSE2, &AVX2_FMA];
#[cfg(not(target_arch = "x86_64"))]
static COPIES: [&Kernels; 1] = [&SCALAR];

pub fn copies() -> &'static [&'static Kernels] {
    &COPIES
}

/// The widest copy this CPU supports. The features are detected on the
/// first call only; later calls return the same table.
pub fn best() -> &'static Kernels {
    static CHOICE: OnceLock<&'static Kernels> = OnceLock::new();
    CHOICE.get_or_init(|| {
        let supported = copies().iter().rev().find(|k| k.is_supported());
        supported.copied().unwrap_or(&SCALAR)
    })
}
