// Input of the tfwrap-expand golden test: one use of each form.
use core::ops::Add;

#[derive(Clone, Copy)]
pub struct V(pub f32);

/// Sums the first `n` values.
#[tfwrap::unsafe_target_feature("avx2")]
pub fn sum<'a, T: Copy + Default + Add<Output = T>>(xs: &'a [T], _: u8) -> T
where
    T: 'a,
{
    xs.iter().fold(T::default(), |a, &b| a + b)
}

#[tfwrap::unsafe_target_feature("avx2")]
impl Add for V {
    type Output = V;
    fn add(self, rhs: Self) -> Self::Output {
        V(self.0 + rhs.0)
    }
}

pub mod outer {
    #[tfwrap::unsafe_target_feature_specialize("sse2", "avx2,fma")]
    pub mod kernels {
        #[for_target_feature("avx2")]
        pub const WIDTH: usize = 8;
        #[for_target_feature("sse2")]
        pub const WIDTH: usize = 4;
        pub fn lanes() -> usize {
            WIDTH
        }
        /// # Safety
        /// The caller checks the CPU.
        pub unsafe fn first(xs: &[f32]) -> f32 {
            *xs.get_unchecked(0)
        }
        #[cfg(test)]
        mod tests {
            use super::*;
            #[test]
            fn lanes_are_the_width() {
                assert_eq!(lanes(), WIDTH);
            }
        }
    }
}

/// A borrowing view: its implied bounds reach the helper trait, and the
/// `impl Trait` result captures by the crate's edition.
pub struct View<'a, T>(pub &'a [T]);

#[tfwrap::unsafe_target_feature("avx2")]
impl<'a, T> View<'a, T> {
    pub fn map<F, R>(&self, f: F) -> Vec<R>
    where
        F: FnMut(&'a T) -> R,
    {
        self.0.iter().map(f).collect()
    }

    pub fn items(&self) -> impl Iterator<Item = &'a T> + 'a {
        self.0.iter()
    }
}
