//! An edition 2024 crate: an `impl Trait` result captures every lifetime in
//! scope, so a method may return an iterator that borrows `self` without
//! naming the borrow. The helper trait must capture the same.
#![deny(warnings)]
#![cfg(target_arch = "x86_64")]
// An edition 2024 crate needs Rust 1.85 whatever the workspace's minimum;
// the fixtures keep the shapes of the code they come from.
#![allow(clippy::incompatible_msrv, clippy::unnecessary_to_owned)]

/// The trait impls of the 2015 crate, in edition 2024.
#[path = "../../edition2015/src/shared.rs"]
pub mod shared;

/// Bounds the self type implies, in edition 2024.
#[path = "../../edition2015/src/implied.rs"]
pub mod implied;

pub struct Lanes<T>(pub Vec<u32>, pub T);

#[tfwrap::unsafe_target_feature("sse2")]
impl<T> Lanes<T> {
    pub fn values(&self) -> impl Iterator<Item = u32> {
        self.0.iter().copied()
    }

    pub fn refs(&self) -> impl Iterator<Item = &u32> {
        self.0.iter()
    }
}

/// The user's own `use<…>` lists: the helper trait's declaration gains
/// `Self` and the impl's lifetimes, which a list in a trait must name.
#[tfwrap::unsafe_target_feature("sse2")]
pub mod precise {
    #[derive(Clone, Copy)]
    pub struct Pix5 {
        pub n: u32,
    }

    impl Pix5 {
        pub fn consts(&self) -> impl Iterator<Item = u32> + use<> {
            let n = self.n;
            (0..3u32).map(move |i| i * n)
        }
    }

    pub struct Row<'a, T>(pub &'a [T]);

    impl<'a, T: Copy> Row<'a, T> {
        pub fn copied(&self) -> impl Iterator<Item = T> + use<'a, T> {
            self.0.iter().copied()
        }

        pub fn len_of<'b>(&self, other: &'b [T]) -> impl Fn() -> usize + use<'b, T> {
            move || other.len()
        }
    }

    impl Iterator for Pix5 {
        type Item = u32;
        fn next(&mut self) -> Option<u32> {
            self.n.checked_sub(1).inspect(|n| self.n = *n)
        }
    }

    impl<'a, T: Copy> IntoIterator for &'a Row<'_, T> {
        type Item = T;
        type IntoIter = std::vec::IntoIter<T>;
        fn into_iter(self) -> Self::IntoIter {
            self.0.to_vec().into_iter()
        }
    }
}

#[cfg(test)]
mod tests {
    #[test]
    fn borrowing_results() {
        let l = super::Lanes(vec![1, 2, 3], ());
        assert_eq!(l.values().sum::<u32>(), 6);
        assert_eq!(l.refs().max(), Some(&3));
    }

    #[test]
    fn user_capture_lists() {
        use super::precise::{Pix5, Row};
        let it = {
            let p = Pix5 { n: 2 };
            p.consts()
        };
        assert_eq!(it.collect::<Vec<_>>(), [0, 2, 4]);
        let data = [1u8, 2];
        let copied = {
            let row = Row(&data);
            row.copied()
        };
        assert_eq!(copied.sum::<u8>(), 3);
        let f = Row(&data[..1]).len_of(&data);
        assert_eq!(f(), 2);
        assert_eq!((&Row(&data)).into_iter().count(), 2);
        assert_eq!(Pix5 { n: 3 }.count(), 3);
    }
}
