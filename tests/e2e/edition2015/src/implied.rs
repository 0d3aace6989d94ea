//! Impls whose own bounds are well-formed only with what their self type
//! implies (`K: 'a` from `Iter<'a, K, M>`), which the helper trait's
//! declaration cannot see: inline bounds and where clauses, inherent and
//! trait impls, with and without the supertrait that `Self::` paths bring,
//! and a reference as self type. Included by a crate of each edition.
use std::hash::Hash;

pub trait Map<'a, K: 'a> {
    fn first(&self) -> Option<&'a K>;
}

pub struct One<K>(pub K);

impl<'a, K: 'a> Map<'a, K> for &'a One<K> {
    fn first(&self) -> Option<&'a K> {
        Some(&self.0)
    }
}

impl<'a, K> IntoIterator for &'a One<K> {
    type Item = &'a K;
    type IntoIter = std::option::IntoIter<&'a K>;
    fn into_iter(self) -> Self::IntoIter {
        Some(&self.0).into_iter()
    }
}

pub struct Iter<'a, K, M> {
    pub map: M,
    pub key: &'a K,
}

// An inline bound whose trait needs `K: 'a`.
#[tfwrap::unsafe_target_feature("sse2")]
impl<'a, K, M: Map<'a, K>> Iter<'a, K, M> {
    pub fn first(&self) -> Option<&'a K> {
        self.map.first()
    }
}

pub struct Shards<'a, K, S, M, const N: usize> {
    pub map: M,
    pub keys: [&'a K; N],
    pub hasher: S,
}

// The same bound in a where clause, beside bounds that name no lifetime, a
// lifetime bound written inline, a const parameter and a `for<'b>` bound.
#[tfwrap::unsafe_target_feature("sse2")]
impl<'a, K: Eq + Hash, S: 'a + Clone, M, const N: usize> Shards<'a, K, S, M, N>
where
    M: Map<'a, K>,
    S: for<'b> Fn(&'b K) -> usize,
{
    pub fn shard(&self) -> usize {
        match self.map.first() {
            Some(k) => (self.hasher.clone())(k) % N,
            None => 0,
        }
    }
}

// A trait impl whose `Self::Item` makes `Iterator` the helper's supertrait.
#[tfwrap::unsafe_target_feature("sse2")]
impl<'a, K, M: Map<'a, K>> Iterator for Iter<'a, K, M> {
    type Item = &'a K;
    fn next(&mut self) -> Option<Self::Item> {
        let k: Self::Item = self.key;
        self.map.first().or(Some(k))
    }
}

pub trait Source<'a> {
    type Item;
    fn get(&self) -> Self::Item;
}

impl<'a> Source<'a> for &'a [u8] {
    type Item = u8;
    fn get(&self) -> u8 {
        self[0]
    }
}

pub struct Through<'a, I: Source<'a>>(pub I, pub &'a ());

// A bound naming no lifetime that goes through a parameter whose bound
// does (`I::Item`): it needs that bound where it stands.
#[tfwrap::unsafe_target_feature("sse2")]
impl<'a, I: Source<'a>> Iterator for Through<'a, I>
where
    I::Item: Clone,
{
    type Item = I::Item;
    fn next(&mut self) -> Option<Self::Item> {
        Some(self.0.get().clone())
    }
}

// A trait whose parameter has a bound: as the helper's supertrait it needs
// `T: Clone` on the trait, while `T: 'a` may go.
pub trait Pick<T: Clone> {
    type Out;
    fn pick(&self) -> Self::Out;
}

pub struct Holder<'a, T>(pub &'a T);

#[tfwrap::unsafe_target_feature("sse2")]
impl<'a, T: Clone + 'a> Pick<T> for Holder<'a, T> {
    type Out = T;
    fn pick(&self) -> Self::Out {
        self.0.clone()
    }
}

// A trait whose parameter's bound names its lifetime: the supertrait needs
// `I: Source<'a>` on the trait.
pub trait Tagged<'a, X: Source<'a>> {
    type Out;
    fn tag(&self) -> Self::Out;
}

#[tfwrap::unsafe_target_feature("sse2")]
impl<'a, I: Source<'a>> Tagged<'a, I> for Through<'a, I> {
    type Out = I::Item;
    fn tag(&self) -> Self::Out {
        self.0.get()
    }
}

pub struct W<'a, T: ?Sized + 'a>(pub &'a T);

pub trait Make<T: ?Sized> {
    type Made;
    fn make() -> Self::Made;
}

// The supertrait names `T`, not `'a`: the where clause, which needs the
// `T: 'a` of the self type, goes to the method.
#[tfwrap::unsafe_target_feature("sse2")]
impl<'a, T: ?Sized> Make<T> for W<'a, T>
where
    &'a T: Default,
{
    type Made = Self;
    fn make() -> Self::Made {
        W(Default::default())
    }
}

// A where clause on a reference whose referent the self type bounds.
#[tfwrap::unsafe_target_feature("sse2")]
impl<'a, T: ?Sized> Default for W<'a, T>
where
    &'a T: Default,
{
    fn default() -> Self {
        W(Default::default())
    }
}

// Nested in the self type, with `?Sized` in the where clause.
#[tfwrap::unsafe_target_feature("sse2")]
impl<'a, T> W<'a, W<'a, T>>
where
    T: ?Sized,
    &'a T: Default,
{
    pub fn fresh() -> &'a T {
        Default::default()
    }
}

pub struct R<T>(pub T);

pub trait Pow<Rhs> {
    type Output;
    fn pow(self, rhs: Rhs) -> Self::Output;
}

// Both lifetimes named: the bound below asks for any `'b`.
#[allow(clippy::needless_lifetimes)]
impl<'x, 'b> Pow<&'b u32> for &'x u32 {
    type Output = u32;
    fn pow(self, rhs: &'b u32) -> u32 {
        u32::pow(*self, *rhs)
    }
}

// A reference as self type, a `for<'b>` bound on a reference and the
// supertrait for `Self::Output`.
#[tfwrap::unsafe_target_feature("sse2")]
impl<'a, T> Pow<u32> for &'a R<T>
where
    &'a T: for<'b> Pow<&'b u32, Output = T>,
{
    type Output = R<T>;
    fn pow(self, rhs: u32) -> Self::Output {
        R((&self.0).pow(&rhs))
    }
}

// A reference to a type with the bound inside, as self type.
pub trait Look<'a, K> {
    fn look(self) -> Option<&'a K>;
}

#[tfwrap::unsafe_target_feature("sse2")]
impl<'a, K, M: Map<'a, K>> Look<'a, K> for &'a Iter<'a, K, M> {
    fn look(self) -> Option<&'a K> {
        self.map.first()
    }
}

pub struct Sum<'a, K, M>(pub M, pub &'a K);

// An operator trait, whose `Rhs` defaults to `Self`, as the supertrait, and
// a bound with a projection that names the lifetime.
#[tfwrap::unsafe_target_feature("sse2")]
impl<'a, K: Copy + Into<u32>, M: Map<'a, K> + Clone> std::ops::Add for Sum<'a, K, M>
where
    M: IntoIterator<Item = &'a K>,
{
    type Output = u32;
    fn add(self, o: Self) -> Self::Output {
        let first: Option<&'a K> = self.0.first();
        let n: u32 = o.0.into_iter().map(|k| (*k).into()).sum();
        first.map_or(0, |k| (*k).into()) + n
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn bounds_the_self_type_implies() {
        let (one, k) = (One(5u8), 9u8);
        let mut it = Iter { map: &one, key: &k };
        assert_eq!(it.first(), Some(&5));
        assert_eq!(it.next(), Some(&5));
        assert_eq!((&it).look(), Some(&5));
        let sh = Shards {
            map: &one,
            keys: [&k, &k, &k],
            hasher: |k: &u8| *k as usize,
        };
        assert_eq!(sh.shard(), 2);
        let bytes = [7u8, 1];
        let mut th = Through(&bytes[..], &());
        assert_eq!(th.next(), Some(7));
        assert_eq!(th.tag(), 7);
        assert_eq!(<W<str> as Make<str>>::make().0, "");
        let four = 4u32;
        assert_eq!(Holder(&four).pick(), 4);
        let w: W<'static, str> = W::default();
        assert_eq!(w.0, "");
        assert_eq!(W::<W<str>>::fresh(), "");
        assert_eq!((&R(3u32)).pow(2).0, 9);
        let two = One(2u8);
        assert_eq!(Sum(&two, &k) + Sum(&two, &k), 4);
    }
}
