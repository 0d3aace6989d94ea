//! The dot-product kernel written through tfwrap: once as an annotated free
//! function, once inside an annotated module whose `cosine` calls `dot`; and
//! the demo's kernels with their dispatching module.
#![cfg(target_arch = "x86_64")]

#[tfwrap::unsafe_target_feature("avx2,fma")]
pub fn dot(a: &[f32], b: &[f32]) -> f32 {
    include!("../dot_body.rs")
}

#[tfwrap::unsafe_target_feature("avx2,fma")]
pub mod kern {
    pub fn dot(a: &[f32], b: &[f32]) -> f32 {
        include!("../dot_body.rs")
    }

    // Calls within the module go wrapper to wrapper; both sides carry the same
    // features, so `dot` may inline straight into `_impl_cosine`.
    pub fn cosine(a: &[f32], b: &[f32]) -> f32 {
        dot(a, b) / (dot(a, a) * dot(b, b)).sqrt()
    }
}

// One copy per instruction set; within a copy, `mean` calls `sum` of the same copy.
#[tfwrap::unsafe_target_feature_specialize("sse2", "avx2,fma")]
pub mod simd {
    pub fn sum(xs: &[f32]) -> f32 {
        let mut s = [0.0f32; 8];
        for chunk in xs.chunks_exact(8) {
            for (acc, x) in s.iter_mut().zip(chunk) {
                *acc += x;
            }
        }
        s.iter().sum::<f32>() + xs.chunks_exact(8).remainder().iter().sum::<f32>()
    }

    pub fn mean(xs: &[f32]) -> f32 {
        sum(xs) / xs.len() as f32
    }
}

// The demo's kernels, specialized for "sse2" and "avx2,fma" with `dispatch`:
// the dispatching module's cost per call is measured on its dot product.
#[path = "../../../examples/demo/src/kernels.rs"]
pub mod demo;

// One function per way of calling the AVX2+FMA dot product. Built with
// `-C target-feature=+avx2,+fma`, the dispatcher's choice is made at compile
// time and the two must compile to the same code.
#[inline(never)]
pub fn dot_dispatched(a: &[f32], b: &[f32]) -> f32 {
    demo::kernels::dot(a, b)
}

#[inline(never)]
pub fn dot_direct(a: &[f32], b: &[f32]) -> f32 {
    demo::kernels_avx2_fma::dot(a, b)
}


// A generic function has no one function pointer to keep: its dispatcher
// tests std's cached feature bits on each call instead.
#[tfwrap::unsafe_target_feature_specialize("sse2", "avx2,fma", dispatch)]
pub mod generic {
    pub fn dot<T: Copy + Into<f32>>(a: &[T], b: &[T]) -> f32 {
        let mut acc = [0.0f32; 32];
        for (x, y) in a.chunks_exact(32).zip(b.chunks_exact(32)) {
            for k in 0..32 {
                acc[k] += x[k].into() * y[k].into();
            }
        }
        acc.iter().sum()
    }
}

#[inline(never)]
pub fn dot_generic_dispatched(a: &[f32], b: &[f32]) -> f32 {
    generic::dot(a, b)
}

#[inline(never)]
pub fn dot_generic_direct(a: &[f32], b: &[f32]) -> f32 {
    generic_avx2_fma::dot(a, b)
}
