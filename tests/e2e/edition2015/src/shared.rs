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

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn bodies_see_the_implemented_trait() {
        assert_eq!(format!("{} {:?}", Celsius(21), Celsius(-3)), "21°C \"C\"-3");
        assert_eq!(format!("{:>4}", Celsius(5)), "   5  °C"); // the width applies to both parts
        assert_eq!(Upto(2, 6).count(), 4);
        assert_eq!(Upto(2, 5).map(|x| x * 2).collect::<Vec<_>>(), vec![4, 6, 8]);
        let (mut a, mut b) = (::std::collections::hash_map::DefaultHasher::new(),
                              ::std::collections::hash_map::DefaultHasher::new());
        Celsius(7).hash(&mut a);
        7i32.hash(&mut b);
        assert_eq!(a.finish(), b.finish());
    }

    #[test]
    fn dispatching_module() {
        assert_eq!(halves::half(3.0), 1.5);
        assert_eq!(halves::halve(9u32), 4);
    }
}
