//! Trait impls whose bodies rely on the implemented trait being in scope,
//! written as a crate of the including crate's edition would: the trait
//! path relative to a `use` of this module, anchored, or from the prelude.
use std::fmt;
use std::hash::{Hash, Hasher};

pub struct Celsius(pub i32);

#[tfwrap::unsafe_target_feature("sse2")]
impl fmt::Display for Celsius {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        self.0.fmt(f)?;
        "°C".fmt(f)
    }
}

#[tfwrap::unsafe_target_feature("sse2")]
impl ::std::fmt::Debug for Celsius {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        // `fmt` is `Debug::fmt` here, as in the unannotated impl.
        "C".fmt(f)?;
        self.0.fmt(f)
    }
}

#[tfwrap::unsafe_target_feature("sse2")]
impl Hash for Celsius {
    fn hash<H: Hasher>(&self, state: &mut H) {
        self.0.hash(state)
    }
}

pub struct Upto(pub u32, pub u32);

#[tfwrap::unsafe_target_feature("sse2")]
impl Iterator for Upto {
    type Item = u32;
    fn next(&mut self) -> Option<Self::Item> {
        if self.0 == self.1 {
            return None;
        }
        self.0 += 1;
        Some(self.0 - 1)
    }
    fn count(self) -> usize {
        (self.1 - self.0) as usize
    }
}

/// A dispatching module: the paths it adds into `core` and `std` must
/// resolve in a crate of any edition, and the import its signatures need
/// is repeated with the meaning it has in the copies.
#[tfwrap::unsafe_target_feature_specialize("sse2", "sse2,sse3", dispatch)]
pub mod halves {
    use std::ops::Div;

    pub fn half(x: f32) -> f32 {
        x / 2.0
    }

    pub fn halve<T: Div<Output = T> + From<u8>>(x: T) -> T {
        x / T::from(2)
    }
}

/// A crate's own trait named as a prelude trait, in scope by a glob import:
/// the header's `Ord` is that trait, and the body's method calls find it.
mod marker {
    pub trait Ord {
        fn rank(&self) -> u8;
        fn above(&self, other: u8) -> bool {
            self.rank() > other
        }
    }
}
pub use self::marker::*;

pub struct Greater;

#[tfwrap::unsafe_target_feature("sse2")]
impl Ord for Greater {
    fn rank(&self) -> u8 {
        2
    }
    fn above(&self, other: u8) -> bool {
        self.rank() >= other
    }
}

/// The same trait under another name, and by a path.
use self::marker::Ord as Rank;

pub struct Less;

#[tfwrap::unsafe_target_feature("sse2")]
impl Rank for Less {
    fn rank(&self) -> u8 {
        Greater.rank() - 2
    }
}

pub struct Equal;

#[tfwrap::unsafe_target_feature("sse2")]
impl marker::Ord for Equal {
    fn rank(&self) -> u8 {
        1 + Less.rank()
    }
}

/// What an `impl Trait` result captures before edition 2024: the lifetimes
/// its bounds name, while the helper trait's method captures every lifetime
/// of the impl (needs trait methods that return `impl Trait`).
#[cfg(not(tfwrap_msrv))]
pub mod views {
    pub struct View<'a> {
        pub px: &'a [u8],
        pub w: usize,
    }

    #[tfwrap::unsafe_target_feature("sse2")]
    impl<'a> View<'a> {
        pub fn rows(&self) -> impl Iterator<Item = &[u8]> + '_ {
            self.px.chunks(self.w)
        }

        pub fn firsts(&self) -> impl Iterator<Item = u8> + 'a {
            self.px.iter().cloned().step_by(self.w)
        }
    }

    pub struct Planes<'a, 'b, T: 'a + 'b> {
        pub y: &'a [T],
        pub uv: &'b [T],
    }

    #[tfwrap::unsafe_target_feature("sse2")]
    impl<'a, 'b, T: Copy> Planes<'a, 'b, T> {
        pub fn luma(&self) -> impl Iterator<Item = T> + '_ {
            self.y.iter().cloned()
        }
    }

    /// A trait method's `impl Trait` captures every lifetime in scope in
    /// every edition, `&self`'s elided one too: forwarded through a `Box`
    /// or a reference, the result borrows it.
    pub trait Items {
        fn items(&self) -> impl Iterator<Item = u32>;
    }

    impl Items for [u32] {
        fn items(&self) -> impl Iterator<Item = u32> {
            self.iter().cloned()
        }
    }

    #[tfwrap::unsafe_target_feature("sse2")]
    impl<T: ?Sized + Items> Items for Box<T> {
        fn items(&self) -> impl Iterator<Item = u32> {
            (**self).items()
        }
    }

    #[tfwrap::unsafe_target_feature("sse2")]
    impl<'a, T: ?Sized + Items> Items for &'a T {
        fn items(&self) -> impl Iterator<Item = u32> {
            (**self).items()
        }
    }

    pub struct Strided<'a>(pub &'a [u8]);

    #[tfwrap::unsafe_target_feature("sse2")]
    impl Strided<'_> {
        pub fn evens(&self) -> impl Iterator<Item = &u8> + '_ {
            self.0.iter().step_by(2)
        }
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn bodies_see_the_implemented_trait() {
        assert_eq!(format!("{} {:?}", Celsius(21), Celsius(-3)), "21°C \"C\"-3");
        assert_eq!(format!("{:>4}", Celsius(5)), "   5  °C"); // the width applies to both parts
        assert_eq!(Upto(2, 6).count(), 4);
        assert_eq!(Upto(2, 5).map(|x| x * 2).collect::<Vec<_>>(), vec![4, 6, 8]);
        let (mut a, mut b) = (
            ::std::collections::hash_map::DefaultHasher::new(),
            ::std::collections::hash_map::DefaultHasher::new(),
        );
        Celsius(7).hash(&mut a);
        7i32.hash(&mut b);
        assert_eq!(a.finish(), b.finish());
    }

    #[test]
    fn the_trait_the_header_names() {
        assert!(Greater.above(2) && !Greater.above(3));
        assert_eq!((Less.rank(), Equal.rank()), (0, 1));
    }

    #[cfg(not(tfwrap_msrv))]
    #[test]
    fn impl_trait_captures() {
        let px = [1u8, 2, 3, 4];
        let v = views::View { px: &px, w: 2 };
        assert_eq!(v.rows().count(), 2);
        assert_eq!(v.firsts().collect::<Vec<_>>(), vec![1, 3]);
        let p = views::Planes {
            y: &px[..2],
            uv: &px[2..],
        };
        assert_eq!((p.luma().sum::<u8>(), p.uv.len()), (3, 2));
        assert_eq!(views::Strided(&px).evens().count(), 2);
        use self::views::Items;
        let boxed: Box<[u32]> = vec![1, 2, 3].into_boxed_slice();
        assert_eq!(boxed.items().sum::<u32>(), 6);
        assert_eq!((&&boxed[..]).items().count(), 3);
    }

    #[test]
    fn dispatching_module() {
        assert_eq!(halves::half(3.0), 1.5);
        assert_eq!(halves::halve(9u32), 4);
    }
}
