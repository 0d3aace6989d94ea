//! NEON and SVE copies of one module on AArch64, with `dispatch`: the
//! dispatchers and the tables pick the SVE copy where the CPU has SVE and
//! the NEON copy where it has not, and every copy this CPU can run gives the
//! scalar reference's results.
//!
//! scripts/emulated.sh builds it with Debian's rustc (the oldest supported)
//! for aarch64-unknown-linux-gnu and runs it under `qemu-aarch64 -cpu max`
//! (SVE) and `-cpu cortex-a53` (NEON only), telling the tests which copy
//! that CPU must get through `TFWRAP_E2E_EXPECT`. On other targets the
//! crate is empty.
#![cfg(target_arch = "aarch64")]
#![deny(warnings)]
#![deny(unsafe_op_in_unsafe_fn)]

use tfwrap::unsafe_target_feature_specialize;

/// NEON is in every AArch64 CPU that runs Linux; SVE is not.
#[unsafe_target_feature_specialize("neon", "sve", dispatch)]
pub mod kernels {
    // Only the NEON copy calls intrinsics.
    #[for_target_feature("neon")]
    use std::arch::aarch64::*;

    #[for_target_feature("neon")]
    const COPY: &str = "kernels_neon";
    #[for_target_feature("sve")]
    const COPY: &str = "kernels_sve";

    /// The copy that runs the call.
    pub fn copy() -> &'static str {
        COPY
    }

    /// Sum of the absolute values (wrapping), four lanes at a time with
    /// NEON's own instructions.
    #[for_target_feature("neon")]
    pub fn abs_sum(xs: &[i32]) -> i32 {
        let mut chunks = xs.chunks_exact(4);
        let mut acc = [0i32; 4];
        for c in &mut chunks {
            // SAFETY: `c` holds four i32s, and the features are this copy's.
            unsafe {
                let v = vabsq_s32(vld1q_s32(c.as_ptr()));
                vst1q_s32(acc.as_mut_ptr(), vaddq_s32(vld1q_s32(acc.as_ptr()), v));
            }
        }
        let tail = chunks.remainder().iter().map(|x| x.wrapping_abs());
        acc.iter().copied().chain(tail).fold(0, i32::wrapping_add)
    }

    /// The same as a plain loop.
    #[for_target_feature("sve")]
    pub fn abs_sum(xs: &[i32]) -> i32 {
        xs.iter()
            .map(|x| x.wrapping_abs())
            .fold(0, i32::wrapping_add)
    }

    /// `i32` lanes in one vector of this copy.
    #[for_target_feature("neon")]
    pub fn lanes() -> usize {
        4
    }

    /// Read with SVE's `cntw`: an SVE instruction, so that this copy dies of
    /// an illegal instruction on a CPU without SVE.
    #[for_target_feature("sve")]
    pub fn lanes() -> usize {
        let n: usize;
        // SAFETY: `cntw` only reads the vector length, and this copy is
        // compiled (and called) with SVE.
        unsafe { std::arch::asm!("cntw {n}", n = out(reg) n, options(pure, nomem, nostack)) };
        n
    }

    /// Dot product, one accumulator per lane of this copy's width.
    pub fn dot(a: &[f32], b: &[f32]) -> f32 {
        let mut acc = [0.0f32; 8];
        for (i, (x, y)) in a.iter().zip(b).enumerate() {
            acc[i % 8] += x * y;
        }
        acc.iter().sum()
    }
}

/// The choice by the build's features alone.
#[unsafe_target_feature_specialize("neon", "sve", dispatch(static, copy))]
pub mod fixed {
    #[for_target_feature("neon")]
    const COPY: &str = "fixed_neon";
    #[for_target_feature("sve")]
    const COPY: &str = "fixed_sve";

    pub fn copy() -> &'static str {
        COPY
    }
}

#[cfg(test)]
mod tests {
    use super::*;
    use std::arch::is_aarch64_feature_detected;

    fn expected_copy() -> &'static str {
        if is_aarch64_feature_detected!("sve") {
            "kernels_sve"
        } else {
            "kernels_neon"
        }
    }

    fn reference(xs: &[i32]) -> i32 {
        xs.iter()
            .map(|x| x.wrapping_abs())
            .fold(0, i32::wrapping_add)
    }

    fn inputs() -> Vec<Vec<i32>> {
        let mut x = 7u32;
        let mut long: Vec<i32> = (0..1003)
            .map(|_| {
                x = x.wrapping_mul(1_103_515_245).wrapping_add(12_345);
                (x >> 8) as i32 - (1 << 23)
            })
            .collect();
        long.push(i32::MIN);
        vec![vec![], vec![-3], vec![1, -2, 3, -4, 5], long]
    }

    #[test]
    fn the_emulated_cpu_gets_its_copy() {
        // Set by scripts/emulated.sh for the CPU it emulates.
        if let Ok(want) = std::env::var("TFWRAP_E2E_EXPECT") {
            assert_eq!(kernels::copy(), want);
            assert_eq!(kernels::table().name(), want);
        }
        assert_eq!(kernels::copy(), expected_copy());
        assert_eq!(kernels::table().name(), expected_copy());
        assert_eq!((kernels::table().copy)(), expected_copy());
    }

    #[test]
    fn tables_hand_out_only_the_copies_that_run() {
        let listed = kernels::tables();
        assert_eq!(listed[0].0, "kernels_neon");
        assert_eq!(listed[1].0, "kernels_sve");
        assert_eq!(listed[0].1.map(|t| t.features()), Some(&["neon"][..]));
        assert_eq!(listed[1].1.is_some(), is_aarch64_feature_detected!("sve"));
        if let Some(t) = listed[1].1 {
            assert_eq!(t.features(), ["sve"]);
        }
    }

    #[test]
    fn every_copy_this_cpu_runs_matches_the_reference() {
        let mut ran = Vec::new();
        for (name, table) in kernels::tables() {
            let t = match table {
                Some(t) => t,
                None => continue,
            };
            for xs in inputs() {
                assert_eq!(
                    (t.abs_sum)(&xs),
                    reference(&xs),
                    "{} on {} values",
                    name,
                    xs.len()
                );
            }
            assert_eq!((t.copy)(), name);
            // SVE vectors hold 128 to 2048 bits: 4 to 64 lanes of i32.
            let lanes = (t.lanes)();
            assert!(
                lanes % 4 == 0 && (4..=64).contains(&lanes),
                "{}: {} lanes",
                name,
                lanes
            );
            ran.push(name);
        }
        assert_eq!(ran.last().copied(), Some(expected_copy()));
        for xs in inputs() {
            assert_eq!(kernels::abs_sum(&xs), reference(&xs));
        }
        let a: Vec<f32> = (0..100).map(|i| i as f32 * 0.5).collect();
        assert_eq!(kernels::dot(&a, &[2.0; 100]), (0..100).sum::<i32>() as f32);
    }

    #[test]
    fn static_dispatch_follows_the_build() {
        let want = if cfg!(target_feature = "sve") {
            "fixed_sve"
        } else {
            "fixed_neon"
        };
        assert_eq!(fixed::copy(), want);
        assert_eq!(fixed::table().name(), want);
    }
}
