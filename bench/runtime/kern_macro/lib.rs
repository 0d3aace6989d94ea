//! The dot-product kernel written through tfwrap: once as an annotated free
//! function, once inside an annotated module whose `cosine` calls `dot`.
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
