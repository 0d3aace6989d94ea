//! The kernels as tables of function pointers: the scalar reference, each
//! copy tfwrap made, and tfwrap's dispatching module, which checks the CPU
//! and calls the best copy on every call.
//!
//! The functions of a specialized copy are safe to call by their signature,
//! but running them on a CPU without the copy's features is undefined
//! behaviour. So a copy's table is only used after its CPU check passed;
//! the dispatched one makes that check itself.

use crate::kernels::scalar;

/// One set of the kernels.
pub struct Kernels {
    /// Where the functions come from.
    pub name: &'static str,
    /// The target features they need.
    pub features: &'static str,
    supported: fn() -> bool,
    pub dot: fn(&[f32], &[f32]) -> f32,
    pub sum_sq: fn(&[f32]) -> f32,
    pub count_byte: fn(&[u8], u8) -> usize,
}

impl Kernels {
    /// Whether this CPU can run them.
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

/// tfwrap's dispatching module: safe on any CPU, since each call picks a
/// copy this CPU has the features of.
#[cfg(target_arch = "x86_64")]
static DISPATCHED: Kernels = Kernels {
    name: "kernels",
    features: "detected",
    supported: || true,
    dot: crate::kernels::kernels::dot,
    sum_sq: crate::kernels::kernels::sum_sq,
    count_byte: crate::kernels::kernels::count_byte,
};

/// Every set built for this target: scalar first, then the copies from the
/// narrowest to the widest instruction set, then the dispatched one.
#[cfg(target_arch = "x86_64")]
static ALL: [&Kernels; 4] = [&SCALAR, &SSE2, &AVX2_FMA, &DISPATCHED];
#[cfg(not(target_arch = "x86_64"))]
static ALL: [&Kernels; 1] = [&SCALAR];

pub fn all() -> &'static [&'static Kernels] {
    &ALL
}

/// The copy that the dispatching module calls on this CPU.
pub fn chosen() -> &'static str {
    #[cfg(target_arch = "x86_64")]
    return crate::kernels::kernels::copy();
    #[cfg(not(target_arch = "x86_64"))]
    return SCALAR.name;
}
