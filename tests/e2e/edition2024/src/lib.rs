//! An edition 2024 crate: an `impl Trait` result captures every lifetime in
//! scope, so a method may return an iterator that borrows `self` without
//! naming the borrow. The helper trait must capture the same.
#![deny(warnings)]
#![cfg(target_arch = "x86_64")]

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

#[cfg(test)]
mod tests {
    #[test]
    fn borrowing_results() {
        let l = super::Lanes(vec![1, 2, 3], ());
        assert_eq!(l.values().sum::<u32>(), 6);
        assert_eq!(l.refs().max(), Some(&3));
    }
}
