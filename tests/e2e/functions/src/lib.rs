//! `unsafe_target_feature` on free functions and methods under real rustc:
//! generics of every kind, the parameter patterns the rewriter accepts, the
//! attributes it routes, an already-`unsafe fn`, and an AVX2 body.
//!
//! The lints below make the routing observable: an `#[allow]` that did not
//! reach the inner function, or an intrinsic call that needed an `unsafe`
//! block, would fail the build.
#![deny(unsafe_op_in_unsafe_fn)]
#![deny(unused_variables, unused_mut)]
// Shapes the rewriter must accept, written as they are on purpose.
#![allow(
    clippy::multiple_bound_locations,
    clippy::redundant_pattern,
    clippy::toplevel_ref_arg,
    clippy::non_minimal_cfg,
    clippy::let_and_return
)]

use tfwrap::unsafe_target_feature;

#[unsafe_target_feature("sse2")]
pub fn sum<T: Copy + core::ops::Add<Output = T>>(xs: &[T], _: u8) -> T
where
    T: Default,
{
    let mut acc = T::default();
    for &x in xs {
        acc = acc + x;
    }
    acc
}

/// Late-bound lifetime: it may not be named in a call's turbofish.
#[unsafe_target_feature("sse2")]
pub fn longest<'a>(a: &'a str, b: &'a str) -> &'a str {
    if a.len() >= b.len() {
        a
    } else {
        b
    }
}

/// Early-bound lifetime (it appears in a bound) next to a type parameter.
#[unsafe_target_feature("sse2")]
pub fn first<'a, T: 'a + Copy>(xs: &'a [T]) -> Option<&'a T> {
    xs.first()
}

#[unsafe_target_feature("sse2")]
pub fn total<const N: usize>(xs: [u32; N]) -> u32 {
    xs.iter().sum()
}

#[unsafe_target_feature("sse2")]
pub fn patterns(mut a: u32, ref b: u32, c @ _: u8, _: u64, _: ()) -> u32 {
    a += *b;
    a + c as u32
}

#[unsafe_target_feature("sse2")]
pub fn r#match(x: u32) -> u32 {
    x + 1
}

/// Documented, inlined and allowed to ignore its argument.
#[unsafe_target_feature("sse2")]
#[inline]
#[allow(unused_variables)]
#[rustfmt::skip]
pub fn documented(ignored: u32) -> u32 {
    7
}

#[unsafe_target_feature("sse2")]
#[cfg(all())]
#[inline(always)]
pub fn kept() -> u32 {
    1
}

// Compiled out with its inner function: the body would not resolve.
#[unsafe_target_feature("sse2")]
#[cfg(any())]
pub fn dropped() -> u32 {
    does_not_exist()
}

#[unsafe_target_feature("sse2")]
pub fn inner_attribute(x: u32) -> u32 {
    #![allow(unused_mut)]
    let mut y = x;
    y
}

/// Already unsafe: it only gains the target feature.
///
/// # Safety
/// `p` must be valid for a read of a `u32`.
#[unsafe_target_feature("sse2")]
#[inline]
pub unsafe fn raw_read(p: *const u32) -> u32 {
    // SAFETY: the caller passes a valid pointer.
    unsafe { *p }
}

/// The intrinsic is safe to call inside the generated `#[target_feature]`
/// function, so no `unsafe` block surrounds it. That needs Rust 1.87; the
/// minimum-version run (`--cfg tfwrap_msrv`) leaves it out.
#[cfg(all(target_arch = "x86_64", not(tfwrap_msrv)))]
#[unsafe_target_feature("avx2")]
pub fn add8(a: [i32; 8], b: [i32; 8]) -> [i32; 8] {
    use std::arch::x86_64::{__m256i, _mm256_add_epi32};
    // SAFETY: `[i32; 8]` and `__m256i` have the same size, any bits are valid.
    let (va, vb) = unsafe {
        (
            core::mem::transmute::<[i32; 8], __m256i>(a),
            core::mem::transmute::<[i32; 8], __m256i>(b),
        )
    };
    let sum = _mm256_add_epi32(va, vb);
    // SAFETY: as above.
    unsafe { core::mem::transmute::<__m256i, [i32; 8]>(sum) }
}

#[derive(Clone, Copy, Debug, PartialEq)]
pub struct V(pub [i32; 4]);

#[unsafe_target_feature("sse2")]
impl core::ops::Add for V {
    type Output = V;

    fn add(self, rhs: Self) -> Self::Output {
        let mut out = self;
        for (o, r) in out.0.iter_mut().zip(rhs.0) {
            *o += r;
        }
        out
    }
}

#[unsafe_target_feature("sse2")]
impl V {
    pub fn splat(x: i32) -> Self {
        V([x; 4])
    }

    pub fn sum(&self) -> i32 {
        self.0.iter().sum()
    }

    pub fn scale(&mut self, k: i32, _: ()) {
        for x in &mut self.0 {
            *x *= k;
        }
    }

    pub fn bump_first(mut self) -> i32 {
        self.0[0] += 1;
        self.0[0]
    }

    pub fn get<U: Into<usize>>(&self, u: U) -> i32 {
        self.0[u.into()]
    }
}

pub struct Window<'a, T> {
    pub xs: &'a [T],
}

#[unsafe_target_feature("sse2")]
impl<'a, T: Copy> Window<'a, T>
where
    T: Default,
{
    pub fn first_or_default(&self) -> T {
        self.xs.first().copied().unwrap_or_default()
    }

    pub fn at<'b>(&'b self, i: usize) -> &'b T
    where
        'a: 'b,
    {
        &self.xs[i]
    }
}

/// `Self::Half` inside tuple and array types, and the qualified form: the
/// helper trait must name `Halves` for them.
pub trait Halves {
    type Half;
    fn halves(
        &self,
        scale: [Self::Half; 1],
        add: <Self as Halves>::Half,
    ) -> (Self::Half, Self::Half);
}

#[unsafe_target_feature("sse2")]
impl Halves for u32 {
    type Half = u16;

    fn halves(
        &self,
        scale: [Self::Half; 1],
        add: <Self as Halves>::Half,
    ) -> (Self::Half, Self::Half) {
        (
            (*self >> 16) as u16 * scale[0] + add,
            (*self & 0xffff) as u16 * scale[0] + add,
        )
    }
}

/// Attributes routed to the wrapper (`#[must_use]`, `#[deprecated]`, the
/// docs, tools) and to both functions (`#[cold]`).
#[unsafe_target_feature("sse2")]
#[cold]
#[must_use]
#[deprecated(note = "an example")]
#[doc(hidden)]
#[rustfmt::skip]
#[cfg_attr(unix, inline(always), doc(alias = "seldom"))]
#[cfg_attr(all(), cfg_attr(all(), allow(clippy::needless_return)))]
pub fn rarely(x: u32) -> u32 { return x + 1; }

#[unsafe_target_feature("sse2")]
impl V {
    #[cold]
    #[must_use = "the count"]
    #[warn(unused_variables)]
    pub fn rarely_too(&self) -> i32 {
        self.sum()
    }
}
