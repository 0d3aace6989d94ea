//! The dispatching module of `unsafe_target_feature_specialize` under real
//! rustc: it calls the copy that this CPU, or this build, allows, with the
//! copies' own results, and panics when no copy can run.
//!
//! Which copy runs depends on how the crate is built; scripts/test.sh builds
//! it three ways and the tests below check each: plainly (run-time
//! detection), with `-C target-feature=+avx2,+fma` (chosen at compile time)
//! and with `--cfg tfwrap_e2e_no_avx2` (the AVX2 copy does not exist).
#![deny(warnings)]
#![cfg(any(target_arch = "x86", target_arch = "x86_64"))]

use tfwrap::unsafe_target_feature_specialize;

/// Kernels in an SSE2 and an AVX2+FMA copy, and `kernels`, which picks one.
#[unsafe_target_feature_specialize(
    "sse2",
    conditional("avx2,fma", not(tfwrap_e2e_no_avx2)),
    dispatch
)]
pub mod kernels {
    use std::borrow::Cow;

    #[for_target_feature("sse2")]
    const COPY: &str = "kernels_sse2";
    #[for_target_feature("avx2")]
    const COPY: &str = "kernels_avx2_fma";
    #[for_target_feature("sse2")]
    const LANES: usize = 4;
    #[for_target_feature("avx2")]
    const LANES: usize = 8;

    /// The copy that runs the call.
    pub fn copy() -> &'static str {
        COPY
    }

    /// Dot product, one accumulator per lane: the result depends on the
    /// copy, so it shows which one ran.
    pub fn dot(a: &[f32], b: &[f32]) -> f32 {
        let mut acc = [0.0f32; LANES];
        for (i, (x, y)) in a.iter().zip(b).enumerate() {
            acc[i % LANES] += x * y;
        }
        acc.iter().sum()
    }

    // Signatures the dispatchers repeat: lifetimes, generics, const
    // generics, `impl Trait` and patterns among the parameters, an import
    // in a signature, a raw name, and an `unsafe fn`.
    pub fn longest<'a, T: AsRef<str> + ?Sized>(a: &'a T, b: &'a T) -> &'a str {
        let (a, b) = (a.as_ref(), b.as_ref());
        if b.len() > a.len() {
            b
        } else {
            a
        }
    }

    pub fn scaled<const N: usize>(mut xs: [f32; N], by: impl Into<f32>, _: ()) -> [f32; N] {
        let by = by.into();
        for x in &mut xs {
            *x *= by;
        }
        xs
    }

    pub fn zero<T: Default>() -> T {
        T::default()
    }

    pub fn apply(xs: &mut [f32], f: impl Fn(f32) -> f32) {
        for x in xs {
            *x = f(*x);
        }
    }

    pub fn r#match(lanes: usize) -> bool {
        lanes == LANES
    }

    pub fn label(n: usize) -> Cow<'static, str> {
        if n == LANES {
            Cow::Borrowed("lanes")
        } else {
            Cow::Owned(n.to_string())
        }
    }

    /// # Safety
    /// `p` points to a readable `f32`.
    pub unsafe fn read(p: *const f32) -> f32 {
        *p
    }

    // Left alone: private, a function that not every copy has, one that
    // names a type each copy defines for itself, and an `impl Trait` result.
    #[allow(dead_code)]
    fn private() {}
    #[for_target_feature("avx2")]
    pub fn only_avx2() {}
    pub struct Lanes(pub usize);
    pub fn lanes() -> Lanes {
        Lanes(LANES)
    }
    pub fn indices() -> impl Iterator<Item = usize> {
        0..LANES
    }
}

/// No copy exists here (its condition is false): the dispatcher must panic
/// rather than call anything.
#[unsafe_target_feature_specialize(conditional("sse2", any()), dispatch)]
pub mod nowhere {
    pub fn answer() -> u32 {
        42
    }
}

/// The choice made by `cfg!(target_feature)` alone, as in a `#![no_std]`
/// crate, and only for the function named.
#[unsafe_target_feature_specialize("sse2", "avx2,fma", dispatch(static, copy))]
pub mod fixed {
    #[for_target_feature("sse2")]
    const COPY: &str = "fixed_sse2";
    #[for_target_feature("avx2")]
    const COPY: &str = "fixed_avx2_fma";

    pub fn copy() -> &'static str {
        COPY
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    /// The copy that should win: the last listed whose features are all
    /// enabled or detected, among those that exist.
    fn expected_copy() -> &'static str {
        let avx2_fma = is_x86_feature_detected!("avx2") && is_x86_feature_detected!("fma");
        if cfg!(not(tfwrap_e2e_no_avx2)) && avx2_fma {
            "kernels_avx2_fma"
        } else {
            "kernels_sse2"
        }
    }

    fn data(n: usize, seed: u32) -> Vec<f32> {
        let mut x = seed;
        (0..n)
            .map(|_| {
                x = x.wrapping_mul(1_103_515_245).wrapping_add(12_345);
                ((x >> 16) % 2000) as f32 / 7.0 - 140.0
            })
            .collect()
    }

    #[test]
    fn calls_the_best_copy_with_its_results() {
        let copy = kernels::copy();
        assert_eq!(copy, expected_copy());
        println!("dispatched to {copy}");
        let (a, b) = (data(1001, 1), data(1001, 2));
        let direct = match copy {
            "kernels_sse2" => kernels_sse2::dot(&a, &b),
            #[cfg(not(tfwrap_e2e_no_avx2))]
            _ => kernels_avx2_fma::dot(&a, &b),
            #[cfg(tfwrap_e2e_no_avx2)]
            _ => unreachable!(),
        };
        assert_eq!(kernels::dot(&a, &b).to_bits(), direct.to_bits());
        // The copies add in a different order: their results differ.
        #[cfg(not(tfwrap_e2e_no_avx2))]
        if is_x86_feature_detected!("avx2") && is_x86_feature_detected!("fma") {
            assert_ne!(kernels_sse2::dot(&a, &b), kernels_avx2_fma::dot(&a, &b));
        }
    }

    #[test]
    fn forced_choices() {
        if cfg!(tfwrap_e2e_no_avx2) {
            assert_eq!(kernels::copy(), "kernels_sse2");
        }
        if cfg!(all(
            target_feature = "avx2",
            target_feature = "fma",
            not(tfwrap_e2e_no_avx2)
        )) {
            assert_eq!(kernels::copy(), "kernels_avx2_fma");
        }
        if cfg!(all(target_feature = "avx2", target_feature = "fma")) {
            assert_eq!(fixed::copy(), "fixed_avx2_fma");
        } else if cfg!(target_feature = "sse2") {
            assert_eq!(fixed::copy(), "fixed_sse2");
        }
    }

    #[test]
    fn signatures_are_kept() {
        assert_eq!(kernels::longest("ab", "abc"), "abc");
        let s = String::from("xyz");
        assert_eq!(kernels::longest(&s, &String::new()), "xyz");
        assert_eq!(kernels::scaled([1.0, 2.0], 3u8, ()), [3.0, 6.0]);
        assert_eq!(kernels::zero::<u64>(), 0);
        let z: (u8, bool) = kernels::zero();
        assert_eq!(z, (0, false));
        let lanes = if kernels::copy() == "kernels_sse2" {
            4
        } else {
            8
        };
        assert_eq!(kernels::label(lanes), "lanes");
        assert!(kernels::r#match(lanes));
        let mut xs = [1.0, 2.0];
        kernels::apply(&mut xs, |x| x * 10.0);
        assert_eq!(xs, [10.0, 20.0]);
        assert_eq!(kernels::label(3), "3");
        let x = 2.5f32;
        // SAFETY: `&x` points to an f32.
        assert_eq!(unsafe { kernels::read(&x) }, 2.5);
        // What has no dispatcher is still in its copies.
        assert_eq!(kernels_sse2::lanes().0, 4);
        assert_eq!(kernels_sse2::indices().count(), 4);
    }

    #[test]
    #[should_panic(
        expected = "nowhere::answer: this CPU has the target features of no copy (sse2)"
    )]
    fn panics_when_no_copy_exists() {
        nowhere::answer();
    }
}
