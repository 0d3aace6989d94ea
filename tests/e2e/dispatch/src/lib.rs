//! The dispatching module of `unsafe_target_feature_specialize` under real
//! rustc: it calls the copy that this CPU, or this build, allows, with the
//! copies' own results, and panics when no copy can run; its tables hold
//! the same choice, and list every copy with a table only where it can run.
//!
//! Which copy runs depends on how the crate is built; scripts/test.sh builds
//! it three ways and the tests below check each: plainly (run-time
//! detection), with `-C target-feature=+avx2,+fma` (chosen at compile time)
//! and with `--cfg tfwrap_e2e_no_avx2` (the AVX2 copy does not exist).
//! scripts/emulated.sh runs it on emulated CPUs without AVX2 (Nehalem) and
//! without SSSE3 (qemu64).
#![deny(warnings)]
#![deny(unsafe_op_in_unsafe_fn)]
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
        // SAFETY: the caller's promise.
        unsafe { *p }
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

/// One copy per tier that the emulated CPUs tell apart: qemu64 has SSE2 but
/// no SSSE3, Nehalem SSSE3 but no AVX2. Each copy's `abs_sum` uses its own
/// tier's instructions, so calling a copy the CPU lacks dies of an illegal
/// instruction; and, outside `unsafe`, it compiles only where the copy's
/// inner function carries the features.
#[unsafe_target_feature_specialize(
    "sse2",
    "ssse3",
    conditional("avx2", not(tfwrap_e2e_no_avx2)),
    dispatch
)]
pub mod tiers {
    #[cfg(all(target_arch = "x86", not(tfwrap_msrv)))]
    use std::arch::x86::*;
    #[cfg(all(target_arch = "x86_64", not(tfwrap_msrv)))]
    use std::arch::x86_64::*;

    #[for_target_feature("sse2")]
    const COPY: &str = "tiers_sse2";
    #[for_target_feature("ssse3")]
    const COPY: &str = "tiers_ssse3";
    #[for_target_feature("avx2")]
    const COPY: &str = "tiers_avx2";

    /// Named like the table's accessor: the field and the method coexist.
    pub fn name() -> &'static str {
        COPY
    }

    /// The sum of the absolute values (wrapping), in each tier's own
    /// instructions. Intrinsics outside `unsafe` need Rust 1.87: the oldest
    /// compiler runs the scalar loop in every copy.
    #[for_target_feature("sse2")]
    pub fn abs_sum(xs: [i32; 8]) -> i32 {
        #[cfg(tfwrap_msrv)]
        return scalar_abs_sum(xs);
        #[cfg(not(tfwrap_msrv))]
        return {
            let mut acc = _mm_setzero_si128();
            for x in [
                _mm_set_epi32(xs[3], xs[2], xs[1], xs[0]),
                _mm_set_epi32(xs[7], xs[6], xs[5], xs[4]),
            ] {
                // |x| = (x ^ sign) - sign
                let sign = _mm_srai_epi32::<31>(x);
                acc = _mm_add_epi32(acc, _mm_sub_epi32(_mm_xor_si128(x, sign), sign));
            }
            acc = _mm_add_epi32(acc, _mm_shuffle_epi32::<0b01_00_11_10>(acc));
            acc = _mm_add_epi32(acc, _mm_shuffle_epi32::<0b10_11_00_01>(acc));
            _mm_cvtsi128_si32(acc)
        };
    }

    #[for_target_feature("ssse3")]
    pub fn abs_sum(xs: [i32; 8]) -> i32 {
        #[cfg(tfwrap_msrv)]
        return scalar_abs_sum(xs);
        #[cfg(not(tfwrap_msrv))]
        return {
            let a = _mm_abs_epi32(_mm_set_epi32(xs[3], xs[2], xs[1], xs[0]));
            let b = _mm_abs_epi32(_mm_set_epi32(xs[7], xs[6], xs[5], xs[4]));
            let s = _mm_hadd_epi32(a, b);
            let s = _mm_hadd_epi32(s, s);
            _mm_cvtsi128_si32(_mm_hadd_epi32(s, s))
        };
    }

    #[for_target_feature("avx2")]
    pub fn abs_sum(xs: [i32; 8]) -> i32 {
        #[cfg(tfwrap_msrv)]
        return scalar_abs_sum(xs);
        #[cfg(not(tfwrap_msrv))]
        return {
            let v = _mm256_abs_epi32(_mm256_set_epi32(
                xs[7], xs[6], xs[5], xs[4], xs[3], xs[2], xs[1], xs[0],
            ));
            let v = _mm256_add_epi32(v, _mm256_permute2x128_si256::<1>(v, v));
            let s = _mm256_castsi256_si128(v);
            let s = _mm_hadd_epi32(s, s);
            _mm_cvtsi128_si32(_mm_hadd_epi32(s, s))
        };
    }

    #[cfg(tfwrap_msrv)]
    fn scalar_abs_sum(xs: [i32; 8]) -> i32 {
        xs.iter()
            .map(|x| x.wrapping_abs())
            .fold(0, i32::wrapping_add)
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

    /// The tier that should win, as `expected_copy` for `tiers`.
    fn expected_tier() -> &'static str {
        if cfg!(not(tfwrap_e2e_no_avx2)) && is_x86_feature_detected!("avx2") {
            "tiers_avx2"
        } else if is_x86_feature_detected!("ssse3") {
            "tiers_ssse3"
        } else {
            "tiers_sse2"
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

    /// scripts/emulated.sh names the copies that the CPU it emulates must
    /// get, `kernels` first, then `tiers`: a check that does not rest on
    /// this process's own feature detection.
    #[test]
    fn the_emulated_cpu_gets_its_copies() {
        let want = match std::env::var("TFWRAP_E2E_EXPECT") {
            Ok(want) => want,
            Err(_) => return,
        };
        let got = [
            kernels::copy(),
            kernels::table().name(),
            tiers::name(),
            tiers::table().name(),
        ];
        let want: Vec<&str> = want.split_whitespace().collect();
        assert_eq!(got, [want[0], want[0], want[1], want[1]]);
    }

    #[test]
    fn the_held_table_is_the_dispatchers_choice() {
        let t = kernels::table();
        assert_eq!(t.name(), expected_copy());
        assert_eq!(t.name(), kernels::copy());
        assert_eq!((t.copy)(), t.name());
        // Chosen once: the same static every time.
        assert!(core::ptr::eq(t, kernels::table()));
        let (a, b) = (data(1001, 3), data(1001, 4));
        assert_eq!((t.dot)(&a, &b).to_bits(), kernels::dot(&a, &b).to_bits());
        let x = 1.5f32;
        // SAFETY: `&x` points to an f32.
        assert_eq!(unsafe { (t.read)(&x) }, 1.5);
        assert!((t.r#match)(if t.name() == "kernels_sse2" { 4 } else { 8 }));

        let t = tiers::table();
        assert_eq!(t.name(), expected_tier());
        // The field `name` is the dispatched function, `name()` the copy's name.
        assert_eq!((t.name)(), t.name());
        assert_eq!(t.features(), &[&t.name()["tiers_".len()..]]);
        assert_eq!(tiers::name(), t.name());
    }

    #[test]
    fn tables_list_every_copy_and_hand_out_only_those_that_run() {
        let avx2_fma = is_x86_feature_detected!("avx2") && is_x86_feature_detected!("fma");
        let listed = kernels::tables();
        let names: Vec<&str> = listed.iter().map(|(name, _)| *name).collect();
        assert_eq!(names, ["kernels_sse2", "kernels_avx2_fma"]);
        assert!(listed[0].1.is_some());
        assert_eq!(
            listed[1].1.is_some(),
            cfg!(not(tfwrap_e2e_no_avx2)) && avx2_fma
        );
        for (name, table) in listed {
            let t = match table {
                Some(t) => t,
                None => continue,
            };
            assert_eq!(t.name(), name);
            assert_eq!((t.copy)(), name);
        }
        let features: Vec<&[&str]> = listed
            .iter()
            .flat_map(|(_, t)| t.map(|t| t.features()))
            .collect();
        assert_eq!(features[0], ["sse2"]);
        if let Some(t) = listed[1].1 {
            assert_eq!(t.features(), ["avx2", "fma"]);
        }

        let tiers = tiers::tables();
        assert_eq!(
            tiers.map(|(name, t)| (name, t.is_some())),
            [
                ("tiers_sse2", true),
                ("tiers_ssse3", is_x86_feature_detected!("ssse3")),
                (
                    "tiers_avx2",
                    cfg!(not(tfwrap_e2e_no_avx2)) && is_x86_feature_detected!("avx2")
                ),
            ]
        );
        // The copy that `table()` holds is the last one listed that runs.
        let last = tiers.iter().rev().find_map(|(_, t)| *t).unwrap();
        assert!(core::ptr::eq(last, tiers::table()));
    }

    /// Testing every copy on one machine: each copy this CPU can run gets
    /// the same inputs, and its results must match the scalar reference.
    #[test]
    fn every_copy_this_cpu_runs_matches_the_reference() {
        let inputs = [
            [1, -2, 3, -4, 5, -6, 7, -8],
            [0; 8],
            [i32::MAX, 0, 0, 0, 0, 0, 0, -7],
            [-1_000_000, 999, -31, 0, 77, 12_345, -2, 1],
        ];
        let reference = |xs: [i32; 8]| {
            xs.iter()
                .map(|x| x.wrapping_abs())
                .fold(0, i32::wrapping_add)
        };
        let mut ran = Vec::new();
        for (name, table) in tiers::tables() {
            let t = match table {
                Some(t) => t,
                None => {
                    println!("{name}: not on this CPU, skipped");
                    continue;
                }
            };
            for xs in inputs {
                assert_eq!((t.abs_sum)(xs), reference(xs), "{name} on {xs:?}");
            }
            ran.push(name);
        }
        assert!(ran.contains(&"tiers_sse2"));
        assert_eq!(*ran.last().unwrap(), expected_tier());
        for xs in inputs {
            assert_eq!(tiers::abs_sum(xs), reference(xs));
        }

        let (a, b) = (data(515, 5), data(515, 6));
        let want: f64 = a
            .iter()
            .zip(&b)
            .map(|(x, y)| f64::from(*x) * f64::from(*y))
            .sum();
        for t in kernels::tables().iter().filter_map(|(_, t)| *t) {
            let got = f64::from((t.dot)(&a, &b));
            assert!(
                (got - want).abs() <= 1e-3 * want.abs().max(1.0),
                "{}: {got} != {want}",
                t.name()
            );
        }
    }

    #[test]
    fn table_formats_by_name_and_features() {
        let t = kernels::tables()[0].1.unwrap();
        assert_eq!(
            format!("{t:?}"),
            r#"Table { name: "kernels_sse2", features: ["sse2"], .. }"#
        );
        let copied = *t;
        assert_eq!(copied.name(), "kernels_sse2");
    }

    #[test]
    fn static_tables_choose_by_the_build() {
        let want = if cfg!(all(target_feature = "avx2", target_feature = "fma")) {
            "fixed_avx2_fma"
        } else {
            "fixed_sse2"
        };
        assert_eq!(fixed::table().name(), want);
        assert_eq!((fixed::table().copy)(), want);
        let listed = fixed::tables();
        assert_eq!(listed[0].1.map(|t| t.name()), Some("fixed_sse2"));
        assert_eq!(
            listed[1].1.is_some(),
            cfg!(all(target_feature = "avx2", target_feature = "fma"))
        );
    }

    #[test]
    fn no_copy_no_table() {
        assert_eq!(
            nowhere::tables().map(|(name, t)| (name, t.is_none())),
            [("nowhere_sse2", true)]
        );
    }

    #[test]
    #[should_panic(expected = "nowhere::table: this CPU has the target features of no copy (sse2)")]
    fn table_panics_when_no_copy_exists() {
        nowhere::table();
    }
}
