//! What `impl Trait` results capture, in a trait method's helper and with
//! the user's own `use<…>` lists (which need rustc 1.82; the helper trait's
//! lists, 1.87).
pub struct View<'a> {
    pub px: &'a [u8],
    pub w: usize,
}
pub trait Rows {
    fn rows(&self) -> impl Iterator<Item = u8>;
    fn first<'x>(&'x self) -> impl Iterator<Item = &'x u8> + 'x;
}
#[tfwrap::unsafe_target_feature("sse2")]
impl<'a> Rows for View<'a> {
    fn rows(&self) -> impl Iterator<Item = u8> {
        self.px.to_vec().into_iter()
    }
    fn first<'x>(&'x self) -> impl Iterator<Item = &'x u8> + 'x {
        self.px.iter()
    }
}
#[tfwrap::unsafe_target_feature("sse2")]
impl<'a> View<'a> {
    pub fn own(&self) -> impl Iterator<Item = u8> + use<'a> {
        self.px.iter().copied()
    }
    pub fn none(&self) -> impl Iterator<Item = u8> + use<> {
        0..3u8
    }
    pub fn both<'b>(&'b self) -> impl Iterator<Item = &'b u8> + use<'a, 'b> {
        self.px.iter()
    }
    pub fn all(&self) -> impl Iterator<Item = &'a u8> + 'a {
        self.px.iter()
    }
}
pub struct G<'a, 'b, T, const N: usize>(pub &'a [T; N], pub &'b T);
#[tfwrap::unsafe_target_feature("sse2")]
impl<'a, 'b, T: Copy, const N: usize> G<'a, 'b, T, N> {
    pub fn it(&self) -> impl Iterator<Item = T> + '_ {
        self.0.iter().copied()
    }
    pub fn it2(&self) -> impl Iterator<Item = T> + use<'a, T, N> {
        self.0.iter().copied()
    }
    pub fn pair<'c>(&self, c: &'c T) -> impl Fn() -> (T, T) + 'c
    where
        'a: 'c,
    {
        let a = *c;
        move || (a, a)
    }
}
pub struct Wr<T>(pub Vec<T>);
#[tfwrap::unsafe_target_feature("sse2")]
impl<T: Clone> Wr<T> {
    pub fn cl(&self) -> impl Iterator<Item = T> + '_ {
        self.0.iter().cloned()
    }
    pub fn own(&self) -> impl Iterator<Item = T> + use<T> {
        self.0.clone().into_iter()
    }
}

#[test]
fn captures() {
    let px = [1u8, 2, 3];
    let v = View { px: &px, w: 1 };
    assert_eq!((v.rows().count(), v.w), (3, 1));
    assert_eq!(v.first().next(), Some(&1));
    let own = {
        let v2 = View { px: &px, w: 1 };
        v2.own()
    };
    assert_eq!(own.sum::<u8>(), 6);
    assert_eq!(v.none().count(), 3);
    assert_eq!(v.both().count(), 3);
    assert_eq!(v.all().count(), 3);
    let arr = [4u16, 5];
    let g = G(&arr, &arr[0]);
    assert_eq!(*g.1, 4);
    assert_eq!(g.it().sum::<u16>(), 9);
    assert_eq!(g.it2().count(), 2);
    assert_eq!(g.pair(&7)(), (7, 7));
    let w = Wr(vec![1u8]);
    assert_eq!((w.cl().count(), w.own().count(), w.0.len()), (1, 1, 1));
}
