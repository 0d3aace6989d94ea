//! Code that clippy passes at its default levels, annotated: the expansion
//! must add no clippy warning (warnings are errors here, clippy's too). With
//! the feature `plain`, the same code without the attribute, which shows
//! that each case is clean on its own. Each case is a shape on which the
//! generated items once drew a lint: lints that judge a signature (on the
//! helper trait's declaration, which repeats it), a body by its trait or by
//! its function's name, and the wrapper's call of an `unsafe fn`. With the
//! feature `warned`, code that clippy warns on, annotated or not (`warned.rs`).
#![cfg_attr(not(feature = "warned"), deny(warnings))]
#![cfg(target_arch = "x86_64")]

#[cfg(feature = "warned")]
pub mod warned;

use std::cmp::Ordering;
use std::ops::{Index, IndexMut};
use std::rc::Rc;

/// `partial_cmp` as clippy wants it on an `Ord` type, judged by its body.
#[derive(PartialEq, Eq, Clone, Copy, Debug)]
pub struct Key(pub u32);
impl Ord for Key {
    fn cmp(&self, other: &Key) -> Ordering {
        self.0.cmp(&other.0)
    }
}
#[cfg_attr(not(feature = "plain"), tfwrap::unsafe_target_feature("sse2"))]
impl PartialOrd for Key {
    fn partial_cmp(&self, other: &Key) -> Option<Ordering> {
        Some(self.cmp(other))
    }
}

/// The same for a generic type, and a second method beside it.
#[derive(PartialEq, Eq, Debug)]
pub struct Wrap<T>(pub T);
impl<T: Ord> Ord for Wrap<T> {
    fn cmp(&self, other: &Self) -> Ordering {
        self.0.cmp(&other.0)
    }
}
#[cfg_attr(not(feature = "plain"), tfwrap::unsafe_target_feature("sse2"))]
impl<T: Ord> PartialOrd for Wrap<T> {
    fn partial_cmp(&self, other: &Self) -> Option<Ordering> {
        Some(self.cmp(other))
    }
    fn lt(&self, other: &Self) -> bool {
        self.0 < other.0
    }
}

/// `clone` of a `Copy` type as `*self`.
#[derive(Copy, Debug, PartialEq)]
pub struct Lanes(pub [u32; 4]);
#[cfg_attr(not(feature = "plain"), tfwrap::unsafe_target_feature("sse2"))]
impl Clone for Lanes {
    fn clone(&self) -> Self {
        *self
    }
}

#[derive(Debug, PartialEq)]
pub struct Pair<'a, T>(pub &'a T, pub &'a T);
impl<T> Copy for Pair<'_, T> {}
#[cfg_attr(not(feature = "plain"), tfwrap::unsafe_target_feature("sse2"))]
impl<T> Clone for Pair<'_, T> {
    fn clone(&self) -> Self {
        *self
    }
}

/// Parameter types that the trait fixes: clippy does not judge a trait
/// impl's signature, nor may it judge the helper trait's copy of it.
pub struct Text(pub String);
#[cfg_attr(not(feature = "plain"), tfwrap::unsafe_target_feature("sse2"))]
impl PartialEq<String> for Text {
    fn eq(&self, other: &String) -> bool {
        self.0 == *other
    }
}

pub struct Boxed(pub Box<u8>);
#[cfg_attr(not(feature = "plain"), tfwrap::unsafe_target_feature("sse2"))]
impl PartialEq<Box<u8>> for Boxed {
    fn eq(&self, other: &Box<u8>) -> bool {
        self.0 == *other
    }
}

pub struct BoxVec(pub Vec<Box<u8>>);
#[cfg_attr(not(feature = "plain"), tfwrap::unsafe_target_feature("sse2"))]
impl PartialEq<Vec<Box<u8>>> for BoxVec {
    fn eq(&self, other: &Vec<Box<u8>>) -> bool {
        self.0 == *other
    }
}

pub struct Heap(pub Box<Vec<u8>>);
#[cfg_attr(not(feature = "plain"), tfwrap::unsafe_target_feature("sse2"))]
impl From<Box<Vec<u8>>> for Heap {
    fn from(v: Box<Vec<u8>>) -> Self {
        Heap(v)
    }
}

/// A trait whose signatures clippy judges where the trait is declared.
#[allow(clippy::mut_from_ref, clippy::redundant_allocation)]
pub trait Cells {
    /// # Safety
    /// Only through a cell that the caller owns.
    fn cell(&self, at: &u8) -> &mut u8;
    fn shared(&self, v: &Rc<Box<u8>>) -> u8;
}
pub struct Cell(pub *mut u8);
#[cfg_attr(not(feature = "plain"), tfwrap::unsafe_target_feature("sse2"))]
impl Cells for Cell {
    fn cell(&self, _at: &u8) -> &mut u8 {
        unimplemented!()
    }
    fn shared(&self, v: &Rc<Box<u8>>) -> u8 {
        ***v
    }
}

/// An inherent method whose body needs the `Vec`: the helper trait's
/// declaration has no body to show it.
pub struct Buf(pub Vec<u8>);
#[cfg_attr(not(feature = "plain"), tfwrap::unsafe_target_feature("sse2"))]
impl Buf {
    pub fn spare(&self, v: &Vec<u8>) -> usize {
        v.capacity() - v.len()
    }
    pub fn len(&self) -> usize {
        self.0.len()
    }
    /// `len() == 0` is what `is_empty` is made of.
    pub fn is_empty(&self) -> bool {
        self.len() == 0
    }
}

#[cfg_attr(not(feature = "plain"), tfwrap::unsafe_target_feature("sse2"))]
pub fn spare(v: &Vec<u8>) -> usize {
    v.capacity() - v.len()
}

#[cfg_attr(not(feature = "plain"), tfwrap::unsafe_target_feature("sse2"))]
pub fn is_empty(v: &[u8]) -> bool {
    v.len() == 0
}

/// `is_empty` of a trait impl, and of a generic impl (whose helper takes a
/// `PhantomData` parameter).
pub trait Sized2 {
    fn len(&self) -> usize;
    fn is_empty(&self) -> bool;
}
#[cfg_attr(not(feature = "plain"), tfwrap::unsafe_target_feature("sse2"))]
impl Sized2 for Buf {
    fn len(&self) -> usize {
        self.0.len()
    }
    fn is_empty(&self) -> bool {
        self.len() == 0
    }
}
pub struct View<'a, T>(pub &'a [T]);
#[cfg_attr(not(feature = "plain"), tfwrap::unsafe_target_feature("sse2"))]
impl<'a, T> View<'a, T> {
    pub fn len(&self) -> usize {
        self.0.len()
    }
    pub fn is_empty(&self) -> bool {
        self.len() == 0
    }
}

/// Seven parameters, the most clippy lets pass: the helper's `PhantomData`
/// parameter makes eight.
pub struct Mix<'a>(pub &'a u8);
#[cfg_attr(not(feature = "plain"), tfwrap::unsafe_target_feature("sse2"))]
impl<'a> Mix<'a> {
    pub fn seven(&self, a: u8, b: u8, c: u8, d: u8, e: u8, f: u8) -> u8 {
        *self.0 + a + b + c + d + e + f
    }
}
pub trait Seven {
    fn seven(&self, a: u8, b: u8, c: u8, d: u8, e: u8, f: u8) -> u8;
}
#[cfg_attr(not(feature = "plain"), tfwrap::unsafe_target_feature("sse2"))]
impl<'a> Seven for Mix<'a> {
    fn seven(&self, a: u8, b: u8, c: u8, d: u8, e: u8, f: u8) -> u8 {
        *self.0 + a + b + c + d + e + f
    }
}
#[cfg_attr(not(feature = "plain"), tfwrap::unsafe_target_feature("sse2"))]
pub fn seven(a: u8, b: u8, c: u8, d: u8, e: u8, f: u8, g: u8) -> u8 {
    a + b + c + d + e + f + g
}

/// `Self` spelt out in the helper trait's declaration makes the type complex.
pub struct Graph<N, E, Ix>(pub Vec<N>, pub Vec<E>, pub Ix);
impl<N, E, Ix> Index<usize> for Graph<N, E, Ix> {
    type Output = N;
    fn index(&self, i: usize) -> &N {
        &self.0[i]
    }
}
impl<N, E, Ix> IndexMut<usize> for Graph<N, E, Ix> {
    fn index_mut(&mut self, i: usize) -> &mut N {
        &mut self.0[i]
    }
}
#[cfg_attr(not(feature = "plain"), tfwrap::unsafe_target_feature("sse2"))]
impl<N, E, Ix> Graph<N, E, Ix> {
    pub fn first<T, U>(&mut self, i: T, j: U) -> (&mut <Self as Index<T>>::Output, usize)
    where
        Self: IndexMut<T> + IndexMut<U>,
    {
        let _ = j;
        (&mut self[i], 0)
    }
    pub fn twice<T, U>(
        &mut self,
        i: T,
        j: U,
    ) -> (
        &mut <Self as Index<T>>::Output,
        &mut <Self as Index<U>>::Output,
    )
    where
        Self: IndexMut<T> + IndexMut<U>,
    {
        let _ = (i, j);
        unimplemented!()
    }
}

/// Raw pointers that the body never dereferences: the wrapper hands them to
/// an `unsafe fn`.
pub struct Addr(pub usize);
#[cfg_attr(not(feature = "plain"), tfwrap::unsafe_target_feature("sse2"))]
impl From<*const u8> for Addr {
    fn from(raw: *const u8) -> Self {
        Addr(raw as usize)
    }
}
pub type Handle = *mut u8;
#[cfg_attr(not(feature = "plain"), tfwrap::unsafe_target_feature("sse2"))]
impl Addr {
    pub fn of(p: *const u8) -> Self {
        Addr(p as usize)
    }
    pub fn of_handle(&self, h: Handle) -> bool {
        self.0 == h as usize
    }
}
#[cfg_attr(not(feature = "plain"), tfwrap::unsafe_target_feature("sse2"))]
pub fn address(p: *const u8) -> usize {
    p as usize
}
#[cfg_attr(not(feature = "plain"), tfwrap::unsafe_target_feature("sse2"))]
pub fn handle_address(h: Handle) -> usize {
    h as usize
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn the_cases_behave_as_written() {
        assert_eq!(Key(1).partial_cmp(&Key(2)), Some(Ordering::Less));
        assert!(Wrap(1) < Wrap(2));
        assert_eq!(Wrap(3).partial_cmp(&Wrap(3)), Some(Ordering::Equal));
        let l = Lanes([1, 2, 3, 4]);
        assert_eq!(l.clone(), l);
        let (a, b) = (1, 2);
        assert_eq!(Pair(&a, &b).clone(), Pair(&a, &b));
        assert!(Text("x".into()) == "x".to_string());
        assert!(Boxed(Box::new(1)) == Box::new(1));
        assert!(BoxVec(vec![Box::new(1)]) == vec![Box::new(1)]);
        assert_eq!(*Heap::from(Box::new(vec![7])).0, vec![7]);
        assert_eq!(Cell(std::ptr::null_mut()).shared(&Rc::new(Box::new(5))), 5);
        let buf = Buf(Vec::with_capacity(8));
        assert_eq!(buf.spare(&buf.0), 8);
        assert_eq!(spare(&Vec::with_capacity(4)), 4);
        assert!(buf.is_empty() && Buf::len(&buf) == 0 && Sized2::is_empty(&buf));
        assert!(is_empty(&[]) && !is_empty(&[1]));
        assert!(!View(&[1, 2][..]).is_empty() && View(&[1, 2][..]).len() == 2);
        let m = Mix(&1);
        assert_eq!(m.seven(1, 2, 3, 4, 5, 6), 22);
        assert_eq!(Seven::seven(&m, 1, 2, 3, 4, 5, 6), 22);
        assert_eq!(seven(1, 1, 1, 1, 1, 1, 1), 7);
        let mut g = Graph(vec![10u8], vec![()], 0u32);
        *g.first(0usize, 0usize).0 += 1;
        assert_eq!(g.0[0], 11);
        let x = 0u8;
        let p: *const u8 = &x;
        assert_eq!(Addr::from(p).0, p as usize);
        assert_eq!(Addr::of(p).0, address(p));
        assert!(Addr(p as usize).of_handle(p as Handle));
        assert_eq!(handle_address(p as Handle), p as usize);
    }
}
