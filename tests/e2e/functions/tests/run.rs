//! Calls every wrapped function of the crate through its safe wrapper.
use tfwrap::unsafe_target_feature;
use tfwrap_e2e_functions::*;

#[test]
fn free_functions_return_their_bodies_values() {
    assert_eq!(sum(&[1u32, 2, 3], 0), 6);
    assert_eq!(sum(&[1.5f64, 2.0], 9), 3.5);
    assert_eq!(longest("ab", "abc"), "abc");
    assert_eq!(first(&[4u8, 5]), Some(&4));
    assert_eq!(first::<u8>(&[]), None);
    assert_eq!(total([1, 2, 3, 4]), 10);
    assert_eq!(patterns(1, 2, 3, 4, ()), 6);
    assert_eq!(r#match(1), 2);
    assert_eq!(documented(0), 7);
    assert_eq!(kept(), 1);
    assert_eq!(inner_attribute(5), 5);
    let x = 42u32;
    // SAFETY: a valid pointer; sse2 is part of the x86_64 baseline.
    assert_eq!(unsafe { raw_read(&x) }, 42);
}

#[test]
fn avx2_body_when_the_cpu_has_it() {
    #[cfg(all(target_arch = "x86_64", not(tfwrap_msrv)))]
    if is_x86_feature_detected!("avx2") {
        assert_eq!(
            add8([1; 8], [0, 1, 2, 3, 4, 5, 6, 7]),
            [1, 2, 3, 4, 5, 6, 7, 8]
        );
    }
}

#[test]
fn methods_through_the_helper_trait() {
    let mut v = V::splat(2);
    assert_eq!(v + V([1, 2, 3, 4]), V([3, 4, 5, 6]));
    assert_eq!(v.sum(), 8);
    v.scale(3, ());
    assert_eq!(v, V([6; 4]));
    assert_eq!(v.get(2u8), 6);
    assert_eq!(v.bump_first(), 7);

    let data = [3u16, 4];
    let w = Window { xs: &data };
    assert_eq!(w.first_or_default(), 3);
    assert_eq!(*w.at(1), 4);
    assert_eq!(Window::<u16> { xs: &[] }.first_or_default(), 0);
    assert_eq!(0x0002_0003u32.halves([2], 1), (5, 7));
}

// Gated on the feature: sse2 is in the x86_64 baseline, so this runs there.
#[unsafe_target_feature("sse2")]
#[test]
fn test_attribute_is_routed() {
    assert_eq!(total([5u32; 3]), 15);
}

// `#[should_panic]` goes with `#[test]`: the test passes only because it panics.
#[unsafe_target_feature("sse2")]
#[test]
#[should_panic(expected = "out of range")]
fn should_panic_is_routed_with_the_test() {
    let xs = [1u32; 4];
    let i = total(xs) as usize;
    assert!(i < xs.len(), "out of range");
}

// `#[cold]`, `#[must_use]`, `#[deprecated]`, `#[doc(hidden)]`, tool
// attributes and `cfg_attr` around them, under real calls.
#[test]
fn routed_attributes_keep_the_functions_working() {
    #[allow(deprecated)]
    let old = rarely(3);
    assert_eq!(old, 4);
    assert_eq!(V::splat(1).rarely_too(), 4);
}
