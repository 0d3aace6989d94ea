//! `unsafe_target_feature` on impl blocks under real rustc: an AVX2 vector
//! type with operator, iterator and inherent impls, and a generic impl with
//! lifetimes, a const parameter and where clauses.
//!
//! The method bodies call AVX2 intrinsics directly: inside the generated
//! `#[target_feature]` functions they are safe, and only the raw-pointer
//! loads and stores need `unsafe` blocks, which the lint below insists on.
#![deny(unsafe_op_in_unsafe_fn)]
#![cfg(target_arch = "x86_64")]
// The vector type is made by `new` alone, as many are.
#![allow(clippy::new_without_default)]

use core::arch::x86_64::*;
use tfwrap::unsafe_target_feature;

#[derive(Clone, Copy)]
pub struct F32x8(__m256);

#[unsafe_target_feature("avx2")]
impl F32x8 {
    pub fn new() -> Self {
        F32x8(_mm256_setzero_ps())
    }

    pub fn splat(x: f32) -> Self {
        F32x8(_mm256_set1_ps(x))
    }

    pub fn from_array(a: [f32; 8]) -> Self {
        // SAFETY: `a` holds eight f32 values; the load is unaligned.
        F32x8(unsafe { _mm256_loadu_ps(a.as_ptr()) })
    }

    pub fn to_array(self) -> [f32; 8] {
        let mut out = [0.0f32; 8];
        // SAFETY: `out` has room for eight f32 values; the store is unaligned.
        unsafe { _mm256_storeu_ps(out.as_mut_ptr(), self.0) };
        out
    }

    /// The sum of the eight lanes.
    pub fn sum(&self) -> f32 {
        let lo = _mm256_castps256_ps128(self.0);
        let hi = _mm256_extractf128_ps::<1>(self.0);
        let s = _mm_add_ps(lo, hi);
        let s = _mm_hadd_ps(s, s);
        let s = _mm_hadd_ps(s, s);
        _mm_cvtss_f32(s)
    }

    pub fn scale(&mut self, k: f32) {
        self.0 = _mm256_mul_ps(self.0, _mm256_set1_ps(k));
    }

    /// `self + a * b`, lane by lane, consuming a mutable receiver.
    pub fn mul_add(mut self, a: Self, b: Self) -> Self {
        self.0 = _mm256_add_ps(self.0, _mm256_mul_ps(a.0, b.0));
        self
    }

    /// A method with generics of its own and a where clause.
    pub fn dot<T>(&self, other: T) -> f32
    where
        T: Into<F32x8>,
    {
        let o: F32x8 = other.into();
        F32x8(_mm256_mul_ps(self.0, o.0)).sum()
    }

    pub fn map_lanes<F: Fn(f32) -> f32>(self, f: F) -> Self {
        let mut a = self.to_array();
        for x in a.iter_mut() {
            *x = f(*x);
        }
        Self::from_array(a)
    }

    pub fn lanes(self) -> Lanes {
        Lanes { v: self, i: 0 }
    }
}

impl From<[f32; 8]> for F32x8 {
    fn from(a: [f32; 8]) -> Self {
        F32x8::from_array(a)
    }
}

// Written as editors generate them: `Self` and `Self::Output` in signatures.
#[unsafe_target_feature("avx2")]
impl core::ops::Add for F32x8 {
    type Output = Self;
    fn add(self, rhs: Self) -> Self::Output {
        F32x8(_mm256_add_ps(self.0, rhs.0))
    }
}

#[unsafe_target_feature("avx2")]
impl core::ops::Mul for F32x8 {
    type Output = Self;
    fn mul(self, rhs: Self) -> Self::Output {
        F32x8(_mm256_mul_ps(self.0, rhs.0))
    }
}

// A trait with generic arguments of its own.
#[unsafe_target_feature("avx2")]
impl core::ops::Mul<f32> for F32x8 {
    type Output = F32x8;
    fn mul(self, k: f32) -> Self::Output {
        F32x8(_mm256_mul_ps(self.0, _mm256_set1_ps(k)))
    }
}

#[unsafe_target_feature("avx2")]
impl core::ops::AddAssign for F32x8 {
    fn add_assign(&mut self, rhs: Self) {
        self.0 = _mm256_add_ps(self.0, rhs.0);
    }
}

/// The lanes of a vector, read with an AVX2 permutation each.
pub struct Lanes {
    v: F32x8,
    i: usize,
}

#[unsafe_target_feature("avx2")]
impl Iterator for Lanes {
    type Item = f32;
    fn next(&mut self) -> Option<Self::Item> {
        if self.i == 8 {
            return None;
        }
        let lane = _mm256_permutevar8x32_ps(self.v.0, _mm256_set1_epi32(self.i as i32));
        self.i += 1;
        Some(_mm256_cvtss_f32(lane))
    }
}

/// A view of `N`-element chunks of a slice.
pub struct Chunks<'a, T, const N: usize> {
    data: &'a [T],
}

#[unsafe_target_feature("avx2")]
impl<'a, T, const N: usize> Chunks<'a, T, N>
where
    T: Copy + Into<f32>,
{
    pub const LEN: usize = N;

    pub fn new(data: &'a [T]) -> Self {
        Chunks { data }
    }

    pub fn first(&self) -> Option<&'a T> {
        self.data.first()
    }

    /// A method with a lifetime of its own.
    pub fn longer<'b>(&self, other: &'b [T]) -> usize {
        self.data.len().max(other.len())
    }

    /// The sum of every full chunk, eight lanes at a time, plus `bias` each.
    pub fn chunk_sums<U>(&self, bias: U) -> Vec<f32>
    where
        U: Into<f32> + Copy,
    {
        let mut out = Vec::new();
        for chunk in self.data.chunks_exact(N) {
            let mut acc = _mm256_setzero_ps();
            let mut rest = 0.0f32;
            let mut lanes = chunk.chunks_exact(8);
            for eight in &mut lanes {
                let mut a = [0.0f32; 8];
                for (d, s) in a.iter_mut().zip(eight) {
                    *d = (*s).into();
                }
                // SAFETY: `a` holds eight f32 values.
                acc = _mm256_add_ps(acc, unsafe { _mm256_loadu_ps(a.as_ptr()) });
            }
            for s in lanes.remainder() {
                rest += (*s).into();
            }
            out.push(F32x8(acc).sum() + rest + bias.into());
        }
        out
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    fn avx2() -> bool {
        is_x86_feature_detected!("avx2")
    }

    const A: [f32; 8] = [1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0];
    const B: [f32; 8] = [0.5, -1.0, 2.0, 0.25, 3.0, -2.0, 1.5, 4.0];

    fn lanewise(f: impl Fn(f32, f32) -> f32) -> [f32; 8] {
        let mut out = [0.0; 8];
        for i in 0..8 {
            out[i] = f(A[i], B[i]);
        }
        out
    }

    #[test]
    fn operators() {
        if !avx2() {
            return;
        }
        let (a, b) = (F32x8::from_array(A), F32x8::from_array(B));
        assert_eq!((a + b).to_array(), lanewise(|x, y| x + y));
        assert_eq!((a * b).to_array(), lanewise(|x, y| x * y));
        assert_eq!((a * 2.0).to_array(), lanewise(|x, _| x * 2.0));
        let mut c = a;
        c += b;
        assert_eq!(c.to_array(), lanewise(|x, y| x + y));
    }

    #[test]
    fn inherent_methods_and_receivers() {
        if !avx2() {
            return;
        }
        let a = F32x8::from_array(A);
        assert_eq!(F32x8::new().to_array(), [0.0; 8]);
        assert_eq!(F32x8::splat(1.5).to_array(), [1.5; 8]);
        assert_eq!(a.sum(), 36.0);
        let mut s = a;
        s.scale(0.5);
        assert_eq!(s.to_array(), lanewise(|x, _| x * 0.5));
        let m = F32x8::splat(1.0).mul_add(a, F32x8::from_array(B));
        assert_eq!(m.to_array(), lanewise(|x, y| 1.0 + x * y));
        assert_eq!(a.dot(B), lanewise(|x, y| x * y).iter().sum::<f32>());
        assert_eq!(a.map_lanes(|x| x * x).to_array(), lanewise(|x, _| x * x));
    }

    #[test]
    fn iterator_impl() {
        if !avx2() {
            return;
        }
        let lanes: Vec<f32> = F32x8::from_array(B).lanes().collect();
        assert_eq!(lanes, B.to_vec());
    }

    #[test]
    fn generic_impl() {
        if !avx2() {
            return;
        }
        let data: Vec<u8> = (1..=20).collect();
        let chunks = Chunks::<u8, 10>::new(&data);
        assert_eq!(Chunks::<u8, 10>::LEN, 10);
        assert_eq!(chunks.first(), Some(&1));
        assert_eq!(chunks.longer(&[1, 2, 3]), 20);
        // 1..=10 and 11..=20, each plus the bias.
        assert_eq!(chunks.chunk_sums(1u8), vec![56.0, 156.0]);
    }
}
