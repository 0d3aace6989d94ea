// error[E0659]: `Default` is ambiguous
// gen_crates: edition 2024
pub mod marker {
    pub trait Default {
        fn run(&self) -> u32;
    }
}
pub use marker::*;
pub mod imp {
    use super::*;
    impl<'a, T: ?Sized + Default> Default for &'a T {
        fn run(&self) -> u32 {
            (**self).run()
        }
    }
}
