//! Shapes of ordinary code that compile without the attribute, and must
//! compile and behave the same with it: operator, iterator and formatting
//! impls, `Self` inside signature types, supertrait items, elided and
//! implied lifetimes, unsized self types, `impl Trait` results, const
//! arguments, `#[inline(always)] unsafe fn`, and bodies written with
//! `unsafe` blocks for the unannotated function. Warnings are errors here,
//! as in many crates. The features are SSE2's, which every x86_64 CPU has,
//! so the tests call everything directly.
#![deny(warnings)]
// The shapes are written the long way on purpose: the loop in `Drain::fold`
// calls the wrapped `next` through `self`, and the test calls `fold` itself.
// The fixtures keep the shapes of the real code they come from, lifetimes
// and `&Cow` parameters included.
#![allow(
    clippy::while_let_on_iterator,
    clippy::unnecessary_fold,
    clippy::ptr_arg,
    clippy::needless_lifetimes,
    clippy::unnecessary_to_owned
)]
#![cfg(target_arch = "x86_64")]

use core::fmt;
use core::ops::{Add, Deref, DerefMut, Index, IndexMut, Sub};
use tfwrap::{unsafe_target_feature, unsafe_target_feature_specialize};

/// A small lane vector with the operator impls of a SIMD newtype.
#[derive(Clone, Copy, Debug, PartialEq)]
pub struct V4(pub [f32; 4]);

#[unsafe_target_feature("sse2")]
impl V4 {
    pub const LANES: usize = 4;

    pub fn splat(x: f32) -> Self {
        V4([x; 4])
    }

    /// `Self` by value inside types of the signature.
    pub fn checked(self) -> Result<Self, Self> {
        if self.0.iter().all(|x| x.is_finite()) {
            Ok(self)
        } else {
            Err(self)
        }
    }

    pub fn pair(self) -> (Self, Option<Self>) {
        (self, Some(self))
    }

    /// An associated const in an array length.
    pub fn lanes(&self) -> [f32; Self::LANES] {
        self.0
    }

    /// Intrinsics in an `unsafe` block, as written for the plain function.
    pub fn sum(&self) -> f32 {
        use core::arch::x86_64::*;
        // SAFETY: four f32 values; the load is unaligned.
        let v = unsafe { _mm_loadu_ps(self.0.as_ptr()) };
        let s = unsafe { _mm_add_ps(v, _mm_movehl_ps(v, v)) };
        let s = unsafe { _mm_add_ss(s, _mm_shuffle_ps::<1>(s, s)) };
        unsafe { _mm_cvtss_f32(s) }
    }
}

#[unsafe_target_feature("sse2")]
impl Add for V4 {
    type Output = Self;
    fn add(self, rhs: Self) -> Self::Output {
        let mut out = self;
        for (o, r) in out.0.iter_mut().zip(rhs.0) {
            *o += r;
        }
        out
    }
}

/// `Self` among the trait's arguments.
#[unsafe_target_feature("sse2")]
impl Sub<Self> for V4 {
    type Output = V4;
    fn sub(self, rhs: Self) -> V4 {
        self + V4(rhs.0.map(|x| -x))
    }
}

#[unsafe_target_feature("sse2")]
impl Index<usize> for V4 {
    type Output = f32;
    fn index(&self, i: usize) -> &f32 {
        &self.0[i]
    }
}

/// `Self::Output` belongs to `Index`, a supertrait of `IndexMut`.
#[unsafe_target_feature("sse2")]
impl IndexMut<usize> for V4 {
    fn index_mut(&mut self, i: usize) -> &mut Self::Output {
        &mut self.0[i]
    }
}

/// The body calls `fmt` on fields: the impl's own trait is in scope there.
#[unsafe_target_feature("sse2")]
impl fmt::Display for V4 {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str("[")?;
        for (i, x) in self.0.iter().enumerate() {
            if i > 0 {
                f.write_str(", ")?;
            }
            x.fmt(f)?;
        }
        f.write_str("]")
    }
}

pub struct Bits(pub u32);

#[unsafe_target_feature("sse2")]
impl core::hash::Hash for Bits {
    fn hash<H: core::hash::Hasher>(&self, state: &mut H) {
        self.0.hash(state)
    }
}

/// A counting iterator, with double-ended and exact-size subtraits.
pub struct Count {
    pub front: u32,
    pub back: u32,
}

#[unsafe_target_feature("sse2")]
impl Iterator for Count {
    type Item = u32;
    fn next(&mut self) -> Option<Self::Item> {
        if self.front == self.back {
            return None;
        }
        let out: Self::Item = self.front;
        self.front += 1;
        Some(out)
    }
    fn size_hint(&self) -> (usize, Option<usize>) {
        let n = (self.back - self.front) as usize;
        (n, Some(n))
    }
    /// The trait's own method through `Self::`, and an implied bound:
    /// `B` and the item type in a where clause of a generic method.
    fn fold<B, F>(self, init: B, mut f: F) -> B
    where
        F: FnMut(B, Self::Item) -> B,
    {
        let mut acc = init;
        for x in self.front..self.back {
            acc = f(acc, x);
        }
        acc
    }
}

#[unsafe_target_feature("sse2")]
impl DoubleEndedIterator for Count {
    fn next_back(&mut self) -> Option<Self::Item> {
        if self.front == self.back {
            return None;
        }
        self.back -= 1;
        Some(self.back)
    }
}

#[unsafe_target_feature("sse2")]
impl ExactSizeIterator for Count {
    fn len(&self) -> usize {
        Self::size_hint(self).0
    }
}

/// Even numbers below a bound. `Self::Item` stands only in a block nested in
/// the body, which the macro reads only to look for it.
pub struct Evens {
    pub next: u32,
    pub end: u32,
}

#[unsafe_target_feature("sse2")]
impl Iterator for Evens {
    type Item = u32;
    fn next(&mut self) -> Option<u32> {
        #![allow(unused_mut)]
        if self.next < self.end {
            let mut out: Self::Item = self.next;
            self.next += 2;
            return Some(out);
        }
        None
    }
}

/// A generic iterator adapter over a borrowed slot: `E: 'a` is implied by
/// the self type only.
pub struct Drain<'a, E>(pub &'a mut Vec<E>);

#[unsafe_target_feature("sse2")]
impl<'a, E> Iterator for Drain<'a, E> {
    type Item = E;
    fn next(&mut self) -> Option<E> {
        self.0.pop()
    }
    fn fold<B, F>(mut self, init: B, mut f: F) -> B
    where
        F: FnMut(B, Self::Item) -> B,
    {
        let mut acc = init;
        while let Some(x) = self.next() {
            acc = f(acc, x);
        }
        acc
    }
}

/// A borrowing view: `T: 'a` is implied by the self type, and needed by
/// the where clause.
pub struct View<'a, T>(pub &'a [T]);

#[unsafe_target_feature("sse2")]
impl<'a, T> View<'a, T>
where
    T: Copy,
{
    pub fn map<F, R>(&self, f: F) -> Vec<R>
    where
        F: FnMut(&'a T) -> R,
    {
        self.0.iter().map(f).collect()
    }

    pub fn first(&self) -> Option<&'a T> {
        self.0.first()
    }
}

/// Elided lifetimes in the self type and in the trait's arguments.
pub struct Bytes<'a>(pub &'a [u8]);

#[unsafe_target_feature("sse2")]
impl Add for Bytes<'_> {
    type Output = usize;
    fn add(self, rhs: Self) -> usize {
        self.0.len() + rhs.0.len()
    }
}

pub trait Total {
    type Out;
    fn total(self) -> Self::Out;
}

#[unsafe_target_feature("sse2")]
impl Total for &mut Bytes<'_> {
    type Out = u32;
    fn total(self) -> Self::Out {
        self.0.iter().map(|&b| b as u32).sum()
    }
}

pub trait Feed<X> {
    fn feed(&mut self, x: X) -> usize;
}

pub struct Sink(pub Vec<u8>);

/// `&'a T` in the trait's arguments implies `T: 'a`.
#[unsafe_target_feature("sse2")]
impl<'a, T> Feed<&'a [T]> for Sink
where
    T: Into<u8> + Copy,
{
    fn feed(&mut self, x: &'a [T]) -> usize {
        self.0.extend(x.iter().map(|&t| t.into()));
        self.0.len()
    }
}

/// An elided `&` among the trait's arguments.
#[unsafe_target_feature("sse2")]
impl<T: Into<u8> + Copy> Feed<&T> for Sink {
    fn feed(&mut self, x: &T) -> usize {
        self.0.push((*x).into());
        self.0.len()
    }
}

/// `<Self as Trait>::X` in an inherent impl.
#[unsafe_target_feature("sse2")]
impl Count {
    pub fn peek(&self) -> Option<<Self as Iterator>::Item> {
        if self.front < self.back {
            Some(self.front)
        } else {
            None
        }
    }
}

/// A trait whose associated function names `Self` as a bounded parameter.
pub trait Formatter: Sized {
    fn format(e: &Error<Self>) -> u32;
}

pub struct Error<F: Formatter>(pub u32, pub core::marker::PhantomData<F>);

pub struct Plain;

#[unsafe_target_feature("sse2")]
impl Formatter for Plain {
    fn format(e: &Error<Self>) -> u32 {
        e.0 + 1
    }
}

/// Unsized self types.
pub trait Weight {
    fn weight(&self) -> usize;
}

#[unsafe_target_feature("sse2")]
impl Weight for [u8] {
    fn weight(&self) -> usize {
        self.iter().map(|&b| b as usize).sum()
    }
}

#[unsafe_target_feature("sse2")]
impl Weight for str {
    fn weight(&self) -> usize {
        self.as_bytes().weight()
    }
}

pub struct Boxed<T: ?Sized>(pub Box<T>);

#[unsafe_target_feature("sse2")]
impl<T: ?Sized + Weight> Weight for Boxed<T> {
    fn weight(&self) -> usize {
        self.0.weight()
    }
}

/// A guard with `Deref`/`DerefMut`: `Self::Target` is `Deref`'s.
pub struct Guard<'a>(pub &'a mut Vec<u32>);

#[unsafe_target_feature("sse2")]
impl<'a> Deref for Guard<'a> {
    type Target = Vec<u32>;
    fn deref(&self) -> &Self::Target {
        self.0
    }
}

#[unsafe_target_feature("sse2")]
impl<'a> DerefMut for Guard<'a> {
    fn deref_mut(&mut self) -> &mut Self::Target {
        self.0
    }
}

/// `Drop` too.
pub struct Counted<'a>(pub &'a mut u32);

#[unsafe_target_feature("sse2")]
impl Drop for Counted<'_> {
    fn drop(&mut self) {
        *self.0 += 1;
    }
}

/// Const arguments that are not types.
pub struct Flag<const B: bool>;
pub struct Off<const N: i32>;
pub trait Lanes<const N: usize> {
    fn lanes(&self) -> usize;
}

#[unsafe_target_feature("sse2")]
impl Lanes<4> for Off<-1> {
    fn lanes(&self) -> usize {
        4
    }
}

#[unsafe_target_feature("sse2")]
pub fn flags(_: Flag<true>, _: Off<-1>, _: Off<{ 1 + 2 }>) -> i32 {
    -1 + 3
}

/// An already-unsafe helper marked `#[inline(always)]`, as SIMD code often is.
pub struct Kernel;

#[unsafe_target_feature("sse2")]
impl Kernel {
    /// # Safety
    /// The CPU must have SSE2.
    #[inline(always)]
    pub unsafe fn step(&self, x: u32) -> u32 {
        x + 1
    }

    /// # Safety
    /// The CPU must have SSE2.
    #[cfg_attr(all(), inline(always))]
    pub unsafe fn step2(&self, x: u32) -> u32 {
        x + 2
    }
}

/// Self types that are bounds joined by `+`, and `+` in the other type
/// positions that take it.
pub mod plus_bounds {
    use core::fmt;
    use tfwrap::unsafe_target_feature;

    pub trait Shape {
        fn area(&self) -> f64;
    }

    impl Shape for f64 {
        fn area(&self) -> f64 {
            *self
        }
    }

    #[unsafe_target_feature("sse2")]
    impl fmt::Debug for dyn Shape + '_ {
        fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
            write!(f, "Shape({})", self.area())
        }
    }

    pub trait AsDyn<'a> {
        fn as_dyn(&self) -> &(dyn Shape + 'a);
    }

    #[unsafe_target_feature("sse2")]
    impl<'a> AsDyn<'a> for dyn Shape + Send + 'a {
        fn as_dyn(&self) -> &(dyn Shape + 'a) {
            self
        }
    }

    pub trait Named {
        fn name<'s>(&'s self, names: &'s [&'s str]) -> &'s str;
    }

    /// A named receiver lifetime: the self type goes behind `&'s`.
    #[unsafe_target_feature("sse2")]
    impl<'a> Named for dyn Shape + Sync + 'a {
        fn name<'s>(&'s self, names: &'s [&'s str]) -> &'s str {
            names[self.area() as usize]
        }
    }

    #[unsafe_target_feature("sse2")]
    impl<'a> dyn Shape + Send + Sync + 'a {
        pub fn doubled(&self) -> f64 {
            2.0 * self.area()
        }
    }

    #[unsafe_target_feature("sse2")]
    impl Shape for Box<dyn Shape + Send> {
        fn area(&self) -> f64 {
            (**self).area() + 1.0
        }
    }

    #[unsafe_target_feature("sse2")]
    pub fn total(
        a: impl Shape + Send,
        b: &(dyn Shape + Sync),
        c: Box<dyn Fn() -> f64 + Send>,
    ) -> impl Shape + Send + Sync {
        a.area() + b.area() + c()
    }

    /// `+` in a where clause's bounded type, an associated type binding and
    /// a qualified path.
    #[unsafe_target_feature("sse2")]
    pub fn areas<S: ?Sized + Shape>(
        first: &S,
        rest: Box<dyn Iterator<Item = Box<dyn Shape + Send>> + '_>,
    ) -> <dyn Shape + Send as Areas>::Out
    where
        dyn Shape + Send: Shape,
    {
        rest.fold(first.area(), |a, s| a + s.area())
    }

    pub trait Areas {
        type Out;
    }

    impl Areas for dyn Shape + Send {
        type Out = f64;
    }
}

/// A free function whose body has items with a `Self` of their own: the
/// refusal of a `Self` from an enclosing impl passes them over.
#[unsafe_target_feature("sse2")]
pub fn nested_selves(x: u32) -> u32 {
    struct Acc(u32);
    impl Acc {
        fn add(self, y: u32) -> Self {
            Self(self.0 + y)
        }
    }
    enum List {
        Nil,
        Cons(u32, Box<Self>),
    }
    fn sum(l: &List) -> u32 {
        match l {
            List::Nil => 0,
            List::Cons(v, rest) => v + sum(rest),
        }
    }
    macro_rules! twice {
        ($e:expr) => {
            $e + $e
        };
    }
    let l = List::Cons(x, Box::new(List::Cons(1, Box::new(List::Nil))));
    twice!(Acc(1).add(sum(&l)).0)
}

/// Tests in copies whose features the build may not enable: gated off, they
/// leave their imports, helpers and macros unused, which must not warn. Built
/// with and without `-C target-feature=+avx2` (scripts/test.sh).
#[unsafe_target_feature_specialize("sse2", "avx2")]
pub mod gated_tests {
    pub fn one() -> u32 {
        1
    }

    #[cfg(test)]
    fn from_the_copy_root() -> u32 {
        2
    }

    #[cfg(test)]
    mod tests {
        use super::*;

        fn helper() -> u32 {
            one() + from_the_copy_root()
        }

        macro_rules! check {
            ($e:expr) => {
                assert_eq!($e, 3)
            };
        }

        #[test]
        fn one_is_one() {
            check!(helper());
        }

        mod nested {
            use super::*;

            #[test]
            fn through_the_parent() {
                assert_eq!(helper(), 3);
            }
        }
    }
}

/// The patterns guide's example of tests inside the copies, as written there.
pub mod patterns_guide {
    #[tfwrap::unsafe_target_feature_specialize("sse2", "avx2,fma")]
    pub mod kernels {
        pub fn sum(xs: &[u32]) -> u32 {
            xs.iter().sum()
        }

        #[cfg(test)]
        mod tests {
            use super::*;

            #[test]
            fn sums() {
                assert_eq!(sum(&[1, 2, 3]), 6);
            }
        }
    }
}

/// An already-`unsafe fn` whose `unsafe {}` block the copy's features make
/// unnecessary: the intrinsic it calls is safe to call where SSE2 is enabled.
#[unsafe_target_feature("sse2")]
impl Kernel {
    /// # Safety
    /// The CPU must have SSE2.
    pub unsafe fn doubled(&self, x: i32) -> i32 {
        use core::arch::x86_64::*;
        let v = unsafe { _mm_set1_epi32(x) };
        unsafe { _mm_cvtsi128_si32(_mm_add_epi32(v, v)) }
    }
}

/// The same, free and in a specialized copy.
#[unsafe_target_feature_specialize("sse2")]
pub mod already_unsafe {
    /// # Safety
    /// The CPU must have SSE2.
    pub unsafe fn tripled(x: i32) -> i32 {
        use core::arch::x86_64::*;
        let v = unsafe { _mm_set1_epi32(x) };
        unsafe { _mm_cvtsi128_si32(_mm_add_epi32(_mm_add_epi32(v, v), v)) }
    }
}

/// `impl Trait` results in methods: those need trait methods with `impl
/// Trait` results in the compiler (Rust 1.75, 1.87 for the capture rules).
#[cfg(not(tfwrap_msrv))]
pub mod rpit {
    use tfwrap::unsafe_target_feature;

    pub struct Table<'data> {
        pub names: &'data [u32],
    }

    #[unsafe_target_feature("sse2")]
    impl<'data> Table<'data> {
        /// Does not borrow `self`: the result outlives the borrow.
        pub fn names(&self) -> impl Iterator<Item = u32> + 'data {
            self.names.iter().copied()
        }
    }

    pub struct Graph<N>(pub Vec<N>);

    #[unsafe_target_feature("sse2")]
    impl<N> Graph<N> {
        /// `N: '_` is implied by `&'_ Graph<N>`.
        pub fn weights(&self) -> impl Iterator<Item = &N> {
            self.0.iter()
        }

        pub fn evens(&self) -> impl Iterator<Item = &N> + '_ {
            self.0.iter().step_by(2)
        }

        /// Borrows nothing.
        pub fn count(&self) -> impl Iterator<Item = i32> {
            0..self.0.len() as i32
        }
    }
}

/// The method expansion's rules, each on its shape and the shape's
/// neighbours (see HACKING.md, "The method expansion's rules").
pub mod rules {
    use std::borrow::Cow;
    use tfwrap::unsafe_target_feature;

    /// `Self::X` is a type by where it stands, whatever its spelling.
    pub trait Dfa {
        type ID: Copy;
        fn start(&self) -> Self::ID;
        fn next(&self, s: Self::ID, b: u8) -> Self::ID;
    }

    pub struct Lit(pub u8);

    impl Dfa for Lit {
        type ID = u8;
        fn start(&self) -> u8 {
            0
        }
        fn next(&self, s: u8, b: u8) -> u8 {
            s + (b == self.0) as u8
        }
    }

    #[unsafe_target_feature("sse2")]
    impl<'a, T: Dfa> Dfa for &'a T {
        type ID = T::ID;
        fn start(&self) -> Self::ID {
            (**self).start()
        }
        fn next(&self, s: Self::ID, b: u8) -> Self::ID {
            let t: Self::ID = (**self).next(s, b);
            t
        }
    }

    /// A supertrait's associated type, through a reference self type.
    pub trait Scan: Dfa {
        fn scan(&self, bytes: &[u8]) -> Self::ID;
    }

    #[unsafe_target_feature("sse2")]
    impl<'a, T: Dfa> Scan for &'a T {
        fn scan(&self, bytes: &[u8]) -> Self::ID {
            bytes.iter().fold(self.start(), |s, &b| self.next(s, b))
        }
    }

    /// A lowercase associated type, in a turbofish and a cast of the body.
    #[allow(non_camel_case_types)]
    pub trait Width {
        type t: Copy + Into<u64>;
        fn width(&self) -> Self::t;
    }

    #[unsafe_target_feature("sse2")]
    impl Width for [u16] {
        type t = u32;
        fn width(&self) -> Self::t {
            let v = Vec::<Self::t>::with_capacity(self.len());
            (v.capacity().min(self.len()) * 16) as Self::t
        }
    }

    /// Bounds the header's types imply, nested: a reference in a tuple
    /// (which rustc 1.63 does not imply, with the attribute or without).
    pub struct M<K, V>(pub Vec<(K, V)>);

    #[cfg(not(tfwrap_msrv))]
    #[unsafe_target_feature("sse2")]
    impl<'a, K: Copy, V: Copy> Extend<(&'a K, &'a V)> for M<K, V> {
        fn extend<I: IntoIterator<Item = (&'a K, &'a V)>>(&mut self, iter: I) {
            for (k, v) in iter {
                self.0.push((*k, *v));
            }
        }
    }

    /// A type with a lifetime over a parameter, under a supertrait that the
    /// method's `Self::Out` needs.
    pub trait ArchiveWith<F: ?Sized> {
        type Out;
    }

    pub trait SerializeWith<F: ?Sized>: ArchiveWith<F> {
        fn size(field: &F) -> Self::Out;
    }

    pub struct AsOwned;

    impl<'a, F: Clone> ArchiveWith<Cow<'a, F>> for AsOwned {
        type Out = usize;
    }

    #[unsafe_target_feature("sse2")]
    impl<'a, F: Clone + AsRef<[u8]>> SerializeWith<Cow<'a, F>> for AsOwned {
        fn size(field: &Cow<'a, F>) -> Self::Out {
            AsRef::<F>::as_ref(field).as_ref().len()
        }
    }

    /// Its neighbours: elided lifetimes in a tuple, an unsized argument
    /// with a reference inside, a reference self type.
    pub struct Len;

    impl<T: ?Sized> ArchiveWith<T> for Len {
        type Out = usize;
    }

    #[unsafe_target_feature("sse2")]
    impl SerializeWith<(&[u8], Cow<'_, str>)> for Len {
        fn size(field: &(&[u8], Cow<'_, str>)) -> Self::Out {
            field.0.len() + field.1.len()
        }
    }

    #[unsafe_target_feature("sse2")]
    impl<'a, T> SerializeWith<[&'a T]> for Len {
        fn size(field: &[&'a T]) -> Self::Out {
            field.len()
        }
    }

    impl<'b, 'a, T> ArchiveWith<Option<&'a T>> for &'b M<T, T> {
        type Out = Option<&'b T>;
    }

    #[unsafe_target_feature("sse2")]
    impl<'b, 'a, T> SerializeWith<Option<&'a T>> for &'b M<T, T> {
        fn size(_: &Option<&'a T>) -> Self::Out {
            None
        }
    }

    /// A reference self type implies `T: 'a`, which the impl's own where
    /// clause needs where the helper trait repeats it.
    pub struct R<T>(pub T);

    pub trait Double {
        fn double(self) -> u32;
    }

    #[unsafe_target_feature("sse2")]
    impl<'a, T: Copy + Into<u32>> Double for &'a R<T>
    where
        &'a T: core::ops::Add<&'a T, Output = T>,
    {
        fn double(self) -> u32 {
            (&self.0 + &self.0).into()
        }
    }

    /// A chain of references: each bounds what it names itself, and the
    /// bounds of the inner ones follow through their lifetimes.
    pub trait Deepest {
        fn deepest(&self) -> u32;
    }

    #[unsafe_target_feature("sse2")]
    impl<'a, 'b, 'c, T: Copy + Into<u32>> Deepest for &'a &'b (T, &'c [T]) {
        fn deepest(&self) -> u32 {
            self.1.len() as u32 + self.0.into()
        }
    }

    /// A sized argument's parameter stays `Sized`, as `Extend<A>` needs.
    pub struct Bag<T>(pub Vec<T>);

    impl<T> Bag<T> {
        const CAP: usize = 2;
    }

    #[unsafe_target_feature("sse2")]
    impl<'a, T: Copy + 'a> Extend<&'a T> for Bag<T> {
        fn extend<I: IntoIterator<Item = &'a T>>(&mut self, iter: I) {
            // A constant through `Self::`, which may be a type for all the
            // macro knows: the supertrait `Extend<__Arg0>` needs `__Arg0: Sized`.
            let room = Self::CAP.saturating_sub(self.0.len());
            self.0.extend(iter.into_iter().take(room).copied());
        }
    }

    /// An argument without a lifetime, or whose lifetime bounds nothing of
    /// the impl's, stays as written, so a bound that the trait puts on its
    /// parameter holds.
    pub trait Pick<T: Clone> {
        type Got;
        fn pick(&self, t: &T) -> Self::Got;
    }

    #[unsafe_target_feature("sse2")]
    impl<'a> Pick<&'a [u8]> for Lit {
        type Got = usize;
        fn pick(&self, t: &&'a [u8]) -> Self::Got {
            t.len() + self.0 as usize
        }
    }

    #[unsafe_target_feature("sse2")]
    impl<'a> Pick<u8> for Lit {
        type Got = (u8, u8);
        fn pick(&self, t: &u8) -> Self::Got {
            (self.0, *t)
        }
    }

    /// An inherent impl on a trait object: `&Self` is `&(dyn Area + 'static)`
    /// as in the header, not `&'x (dyn Area + 'x)`.
    pub trait Area {
        fn area(&self) -> u32;
    }

    impl Area for u32 {
        fn area(&self) -> u32 {
            *self
        }
    }

    #[unsafe_target_feature("sse2")]
    impl dyn Area {
        pub fn of(b: &Self) -> u32 {
            b.area()
        }

        pub fn larger<'x>(a: &'x Self, b: &'x Self) -> &'x Self {
            if a.area() >= b.area() {
                a
            } else {
                b
            }
        }

        pub fn boxed(b: Box<Self>) -> u32 {
            b.area() * 2
        }
    }

    pub trait Get<T> {
        fn get(&self) -> T;
    }

    impl Get<u8> for u8 {
        fn get(&self) -> u8 {
            *self
        }
    }

    #[unsafe_target_feature("sse2")]
    impl<T: Copy> dyn Get<T> {
        pub fn both(b: &Self) -> (T, T) {
            (b.get(), b.get())
        }
    }

    /// A trait impl for a trait object type with `&Self` in a parameter.
    pub trait Twice {
        fn twice(b: &Self, x: u32) -> u32;
    }

    #[unsafe_target_feature("sse2")]
    impl Twice for dyn Fn(u32) -> u32 {
        fn twice(b: &Self, x: u32) -> u32 {
            b(b(x))
        }
    }
}

/// Neighbours of the rules: `Self::` before functions, constants, variants,
/// struct literals and casts; trait arguments with references and unsized
/// types; a trait local to a function body and one from a glob import; a
/// `dyn` self type in a trait impl.
pub mod neighbours {
    use std::ops::Add;
    #[derive(Clone, Copy, Debug, PartialEq)]
    pub struct V(pub u32);
    impl V {
        fn new(x: u32) -> Self {
            V(x)
        }
        const ZERO: V = V(0);
    }
    #[tfwrap::unsafe_target_feature("sse2")]
    impl<'a> Add<&'a V> for V {
        type Output = V;
        fn add(self, o: &'a V) -> Self::Output {
            Self::new(self.0 + o.0 + Self::ZERO.0)
        }
    }
    #[tfwrap::unsafe_target_feature("sse2")]
    impl<'a> From<&'a str> for V {
        fn from(s: &'a str) -> Self {
            Self::new(s.len() as u32)
        }
    }
    #[tfwrap::unsafe_target_feature("sse2")]
    impl PartialEq<str> for V {
        fn eq(&self, o: &str) -> bool {
            Self::new(o.len() as u32) == *self
        }
    }
    pub enum E {
        A,
        B(u8),
    }
    pub trait Named {
        type NAME;
        fn name(&self) -> Self::NAME;
    }
    #[tfwrap::unsafe_target_feature("sse2")]
    impl Named for E {
        type NAME = &'static str;
        fn name(&self) -> Self::NAME {
            match self {
                Self::A => "a",
                Self::B(_) => {
                    let s: Self::NAME = "b";
                    s as Self::NAME
                }
            }
        }
    }
    pub struct P {
        pub x: u8,
    }
    pub trait Make {
        type Out;
        fn make() -> Self::Out;
    }
    #[tfwrap::unsafe_target_feature("sse2")]
    impl Make for P {
        type Out = P;
        fn make() -> Self::Out {
            Self::Out { x: 1 }
        }
    }
    pub trait Lt<'a> {
        type Item;
        fn get(&self) -> Self::Item;
    }
    pub struct H<'h, T>(pub &'h [T]);
    #[tfwrap::unsafe_target_feature("sse2")]
    impl<'a, 'h, T: Copy> Lt<'a> for H<'h, T>
    where
        'h: 'a,
    {
        type Item = Option<&'a T>;
        fn get(&self) -> Self::Item {
            None
        }
    }
    pub fn f() {
        trait Local {
            fn local(&self) -> u8;
            fn twice(&self) -> u8 {
                self.local() * 2
            }
        }
        struct S;
        #[tfwrap::unsafe_target_feature("sse2")]
        impl Local for S {
            fn local(&self) -> u8 {
                1
            }
            fn twice(&self) -> u8 {
                self.local() + 1
            }
        }
        let _ = S.twice();
    }
    pub mod sub {
        use super::*;
        pub struct Q;
        #[tfwrap::unsafe_target_feature("sse2")]
        impl Named for Q {
            type NAME = u8;
            fn name(&self) -> Self::NAME {
                3
            }
        }
    }
    pub trait Obj {
        fn v(&self) -> u32;
    }
    #[tfwrap::unsafe_target_feature("sse2")]
    impl dyn Obj {
        pub fn vv<'o>(a: &Self, b: &'o Self) -> u32 {
            a.v() + b.v()
        }
    }
    #[tfwrap::unsafe_target_feature("sse2")]
    impl PartialEq for dyn Obj {
        fn eq(&self, o: &Self) -> bool {
            self.v() == o.v()
        }
    }
}

#[cfg(not(tfwrap_msrv))]
#[cfg(test)]
mod captures;

/// The edition crates' trait impls, in this edition 2021 crate.
#[path = "../../edition2015/src/shared.rs"]
pub mod shared;

/// Bounds the self type implies, which the impl's own bounds need.
#[path = "../../edition2015/src/implied.rs"]
pub mod implied;

/// Tests inside a copy and under a literal with several features: each one
/// runs only where the build enables every feature (SSE and SSE2 are in the
/// x86_64 baseline), which the tests below prove by calling them.
#[cfg(test)]
#[tfwrap::unsafe_target_feature_specialize("sse2,sse")]
mod copied {
    #[test]
    pub fn runs_in_the_copy() {
        assert_eq!(super::flags(super::Flag, super::Off, super::Off), 2);
    }
}

#[cfg(test)]
#[unsafe_target_feature("sse,sse2")]
#[test]
fn runs_under_several_features() {
    assert_eq!(super_value(), 7);
}

#[cfg(test)]
fn super_value() -> u32 {
    7
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn gated_tests_exist_where_every_feature_is_enabled() {
        copied_sse2_sse::runs_in_the_copy();
        runs_under_several_features();
    }

    #[test]
    fn rules_of_the_method_expansion() {
        use rules::*;
        use std::borrow::Cow;
        let lit = Lit(b'a');
        assert_eq!((&lit).scan(b"banana"), 3);
        assert_eq!(Dfa::next(&&lit, 1, b'a'), 2);
        assert_eq!([1u16, 2][..].width(), 32);
        #[cfg(not(tfwrap_msrv))]
        {
            let (k, v) = (1u8, 2u16);
            let mut m = M(Vec::new());
            m.extend([(&k, &v), (&k, &v)]);
            assert_eq!(m.0, [(1, 2), (1, 2)]);
        }
        assert_eq!(AsOwned::size(&Cow::Owned::<Vec<u8>>(vec![1, 2, 3])), 3);
        assert_eq!(Len::size(&(&[1u8, 2][..], Cow::Borrowed("abc"))), 5);
        assert_eq!(<Len as SerializeWith<[&u8]>>::size(&[&1u8, &2][..]), 2);
        let mm = M::<u8, u8>(Vec::new());
        assert_eq!(<&M<u8, u8>>::size(&Some(&1u8)), None);
        drop(mm);
        assert_eq!(lit.pick(&7), (b'a', 7));
        assert_eq!(lit.pick(&&[1u8, 2][..]), 2 + 97);
        assert_eq!((&R(3u8)).double(), 6);
        assert_eq!((&&(2u8, &[1u8, 2][..])).deepest(), 4);
        let mut bag = Bag(vec![1u8]);
        bag.extend(&[2u8, 3]);
        assert_eq!(bag.0, [1, 2]);
        let (a, b): (&dyn Area, &dyn Area) = (&3u32, &5u32);
        assert_eq!(<dyn Area>::of(a), 3);
        assert_eq!(<dyn Area>::larger(a, b).area(), 5);
        assert_eq!(<dyn Area>::boxed(Box::new(4u32)), 8);
        assert_eq!(<dyn Get<u8>>::both(&9u8), (9, 9));
        let inc = |x: u32| x + 1;
        assert_eq!(<dyn Fn(u32) -> u32>::twice(&inc, 1), 3);
    }

    #[test]
    fn neighbours_of_the_rules() {
        use neighbours::*;
        assert_eq!(V(1) + &V(2), V(3));
        assert_eq!(V::from("abc"), V(3));
        assert!(V(2) == *"ab");
        assert_eq!((E::A.name(), E::B(1).name()), ("a", "b"));
        assert_eq!(P::make().x, 1);
        assert_eq!(H(&[1u8][..]).get(), None);
        f();
        assert_eq!(sub::Q.name(), 3);
        struct One;
        impl Obj for One {
            fn v(&self) -> u32 {
                1
            }
        }
        assert_eq!(<dyn Obj>::vv(&One, &One), 2);
        assert!(&One as &dyn Obj == &One as &dyn Obj);
    }

    #[test]
    fn operators_and_self_typed_signatures() {
        let a = V4([1.0, 2.0, 3.0, 4.0]);
        assert_eq!(a + V4::splat(1.0), V4([2.0, 3.0, 4.0, 5.0]));
        assert_eq!(a - a, V4::splat(0.0));
        assert_eq!(a.sum(), 10.0);
        assert_eq!(a.lanes(), [1.0, 2.0, 3.0, 4.0]);
        assert_eq!(a.checked(), Ok(a));
        assert_eq!(
            V4::splat(f32::NAN).checked().map_err(|v| v.0[0].is_nan()),
            Err(true)
        );
        assert_eq!(a.pair(), (a, Some(a)));
        let mut b = a;
        b[2] = 9.0;
        assert_eq!(b[2], 9.0);
        assert_eq!(a.to_string(), "[1, 2, 3, 4]");
        assert_eq!(format!("{:>3}", V4::splat(1.0)), "[  1,   1,   1,   1]");
    }

    #[test]
    fn hash_calls_the_fields_hash() {
        use std::collections::hash_map::DefaultHasher;
        use std::hash::{Hash, Hasher};
        let (mut h1, mut h2) = (DefaultHasher::new(), DefaultHasher::new());
        Bits(5).hash(&mut h1);
        5u32.hash(&mut h2);
        assert_eq!(h1.finish(), h2.finish());
    }

    #[test]
    fn iterators_and_their_subtraits() {
        let c = Count { front: 1, back: 5 };
        assert_eq!(c.len(), 4);
        assert_eq!(c.rev().collect::<Vec<_>>(), [4, 3, 2, 1]);
        assert_eq!(Count { front: 1, back: 5 }.fold(0, |a, x| a + x), 10);
        assert_eq!(Evens { next: 0, end: 7 }.collect::<Vec<_>>(), [0, 2, 4, 6]);
        let mut v = vec![1, 2, 3];
        assert_eq!(Drain(&mut v).fold(0, |a, x| a * 10 + x), 321);
        assert!(v.is_empty());
    }

    #[test]
    fn borrowed_views_and_elided_lifetimes() {
        let data = [1u8, 2, 3];
        let view = View(&data[..]);
        assert_eq!(view.map(|x| *x as u32 * 2), [2, 4, 6]);
        assert_eq!(view.first(), Some(&1));
        assert_eq!(Bytes(&data) + Bytes(&data[1..]), 5);
        assert_eq!((&mut Bytes(&data)).total(), 6);
        let mut sink = Sink(Vec::new());
        assert_eq!(sink.feed(&[7u8, 8][..]), 2);
        assert_eq!(sink.feed(&9u8), 3);
        assert_eq!(sink.0, [7, 8, 9]);
        assert_eq!(Count { front: 3, back: 4 }.peek(), Some(3));
        assert_eq!(Plain::format(&Error(41, core::marker::PhantomData)), 42);
    }

    #[test]
    fn plus_bounds_in_types() {
        use plus_bounds::*;
        let shape: &(dyn Shape + Send + Sync) = &3.0;
        assert_eq!(format!("{:?}", shape as &dyn Shape), "Shape(3)");
        assert_eq!((shape as &(dyn Shape + Send)).as_dyn().area(), 3.0);
        assert_eq!(
            (shape as &(dyn Shape + Sync)).name(&["a", "b", "c", "d"]),
            "d"
        );
        assert_eq!(shape.doubled(), 6.0);
        let boxed: Box<dyn Shape + Send> = Box::new(1.0);
        assert_eq!(Shape::area(&boxed), 2.0);
        assert_eq!(total(1.0, &2.0, Box::new(|| 3.0)).area(), 6.0);
        let rest: Vec<Box<dyn Shape + Send>> = vec![Box::new(2.0), Box::new(3.0)];
        // The boxes' own impl adds one to each.
        assert_eq!(areas(&1.0, Box::new(rest.into_iter())), 8.0);
    }

    #[test]
    fn items_with_their_own_self_in_a_free_function() {
        assert_eq!(nested_selves(2), 8);
    }

    #[test]
    fn unsized_self_types() {
        assert_eq!([1u8, 2][..].weight(), 3);
        assert_eq!("ab".weight(), 97 + 98);
        let b: Boxed<[u8]> = Boxed(vec![4u8, 5].into_boxed_slice());
        assert_eq!(b.weight(), 9);
    }

    #[test]
    fn deref_drop_and_const_arguments() {
        let mut v = vec![1, 2];
        let mut g = Guard(&mut v);
        g.push(3);
        assert_eq!(g.len(), 3);
        let mut drops = 0;
        drop(Counted(&mut drops));
        assert_eq!(drops, 1);
        assert_eq!(Off::<-1>.lanes(), 4);
        // SAFETY: SSE2 is part of the x86_64 baseline.
        assert_eq!(unsafe { Kernel.step(1) + Kernel.step2(1) }, 5);
        // SAFETY: as above.
        assert_eq!(
            unsafe { Kernel.doubled(4) + already_unsafe_sse2::tripled(1) },
            11
        );
    }

    #[cfg(not(tfwrap_msrv))]
    #[test]
    fn impl_trait_results() {
        let names = [3u32, 4];
        let it = {
            let t = rpit::Table { names: &names };
            t.names()
        };
        assert_eq!(it.collect::<Vec<_>>(), [3, 4]);
        let g = rpit::Graph(vec![1, 2, 3]);
        assert_eq!(g.weights().sum::<i32>(), 6);
        assert_eq!(g.evens().copied().collect::<Vec<_>>(), [1, 3]);
        assert_eq!(g.count().last(), Some(2));
    }
}
