// Free functions, one item per case: the wrapper and its inner function,
// the already-unsafe form, and where each attribute goes.
#![allow(dead_code, unused_variables, unused_mut, unexpected_cfgs)]

// Already unsafe: the feature and `allow(unused_unsafe)` go on the function
// itself; `#[inline(always)]` cannot stand beside `#[target_feature]`.
mod unsafe_inline_always {
    #[tfwrap::unsafe_target_feature("avx2")]
    #[inline(always)]
    #[cold]
    pub unsafe fn f(x: (u8, u8)) {}
}

// Already unsafe: `inline(always)` becomes `inline` inside `cfg_attr`, at any depth.
mod unsafe_cfg_attr_inline {
    #[tfwrap::unsafe_target_feature("avx2")]
    #[cfg_attr(x, cold, inline(always))]
    #[cfg_attr(y, cfg_attr(z, inline(always)))]
    unsafe fn f() {}
}

// Already unsafe: `const` and `async` are kept, not refused.
mod unsafe_const {
    #[tfwrap::unsafe_target_feature("avx2")]
    const unsafe fn f() {}
}

mod unsafe_async {
    #[tfwrap::unsafe_target_feature("avx2")]
    async unsafe fn f() {}
}

// Already unsafe: an inner attribute stays in the body.
mod unsafe_inner_attr {
    #[tfwrap::unsafe_target_feature("avx2")]
    unsafe fn f() -> u8 {
        #![allow(unused)]
        1
    }
}

// The expansion: wrapper with `#[inline(always)]`, `_` parameters named
// `__arg_N__`, the type and const parameters passed by turbofish.
mod generic_sum {
    #[tfwrap::unsafe_target_feature("avx2")]
    pub fn sum<T: Copy>(xs: &[T], _: u8) -> T
    where
        T: Default,
    {
        T::default()
    }
}

mod two_params {
    #[tfwrap::unsafe_target_feature("avx2")]
    fn f(a: u8, b: u8) {}
}

mod no_params {
    #[tfwrap::unsafe_target_feature("avx2")]
    fn f() {}
}

// Binding modes and subpatterns stay on the inner function only; the
// wrapper takes the bare names (and no trailing comma).
#[rustfmt::skip]
mod binding_patterns {
    #[tfwrap::unsafe_target_feature("avx2")]
    fn f(mut x: u32, ref y: u32, z @ _: u8, _: u64,) -> u32 {
        x
    }
}

mod two_wildcards {
    #[tfwrap::unsafe_target_feature("avx2")]
    fn f(_: u8, _: u8) {}
}

// Lifetimes are left to inference: late-bound ones cannot be named.
mod lifetime_and_type {
    #[tfwrap::unsafe_target_feature("avx2")]
    fn f<'a, T>(x: &'a T) {}
}

mod lifetimes_only {
    #[tfwrap::unsafe_target_feature("avx2")]
    fn f<'a: 'b, 'b>(x: &'a u8) -> &'b u8 {
        x
    }
}

mod const_param {
    #[tfwrap::unsafe_target_feature("avx2")]
    fn f<const N: usize, T>(x: [T; N]) {}
}

// Raw names: the generated name drops `r#`.
mod raw_name {
    #[tfwrap::unsafe_target_feature("avx2")]
    fn r#match() {}
}

// `#[test]` is gated on the feature.
mod test_gate {
    #[tfwrap::unsafe_target_feature("avx2")]
    #[test]
    fn t() {}
}

// Repeats give one gate and one marker; each `#[test]` stays.
mod test_repeated {
    #[tfwrap::unsafe_target_feature("avx2")]
    #[test]
    #[inline]
    #[test]
    #[inline(always)]
    fn t() {}
}

// Wrapper attributes keep source order whatever is dropped between them.
mod wrapper_attr_order {
    #[tfwrap::unsafe_target_feature("avx2")]
    /// Doc.
    #[allow(dead_code)]
    #[inline]
    #[deny(warnings)]
    #[cfg(feature = "x")]
    #[rustfmt::skip]
    #[::rustfmt::skip]
    pub fn f() {}
}

// What callers see goes on the wrapper, lint levels too (the inner function
// inherits them); `#[cold]` on both.
mod caller_visible {
    #[tfwrap::unsafe_target_feature("avx2")]
    #[must_use]
    #[deprecated]
    #[doc(hidden)]
    #[warn(unused)]
    #[expect(dead_code)]
    #[cold]
    #[clippy::msrv = "1.63"]
    fn f() -> u8 {
        0
    }

    #[tfwrap::unsafe_target_feature("avx2")]
    #[must_use = "why"]
    #[deprecated(note = "x")]
    #[doc(alias = "gg")]
    fn g() -> u8 {
        0
    }

    #[tfwrap::unsafe_target_feature("avx2")]
    #[deprecated = "y"]
    fn h() {}
}

mod should_panic {
    #[tfwrap::unsafe_target_feature("avx2")]
    #[test]
    #[should_panic]
    #[should_panic(expected = "x")]
    fn t() {}
}

// A `cfg_attr` splits: each attribute goes where it would go alone, under
// the same conditions; `inline(always)` is `inline` inside; an empty one goes.
#[rustfmt::skip]
mod cfg_attr_split {
    #[tfwrap::unsafe_target_feature("avx2")]
    #[cfg_attr(unix, cold, must_use, inline(always))]
    #[cfg_attr(a, cfg_attr(b, inline, doc(hidden)))]
    #[cfg_attr(c,)]
    fn f() {}
}

// An accepted inner attribute stays in the body, where it already applies.
mod inner_attrs {
    #[tfwrap::unsafe_target_feature("avx2")]
    fn f() -> u8 {
        #![allow(unused)]
        #![inline]
        1
    }
}
