//! `clippy::implicit_return` fires on the tail expressions of the code the
//! attributes generate, which rustc places at the attribute; clippy's default
//! lints find nothing there today. The same lint, and default ones, on the
//! crate's own code must not count.
#![warn(clippy::implicit_return)]
#![cfg(target_arch = "x86_64")]
#![allow(dead_code)]

use tfwrap::{unsafe_target_feature, unsafe_target_feature_specialize};

pub struct V(pub f32);

#[unsafe_target_feature("sse2")] //~ GENERATED clippy::implicit_return
pub fn sum(xs: &[f32]) -> f32 {
    assert!(true); //~ USER clippy::assertions_on_constants
    xs.iter().sum()
}

#[tfwrap::unsafe_target_feature("sse2")] //~ GENERATED clippy::implicit_return
impl V {
    pub fn new() -> Self {
        //~^ USER clippy::new_without_default
        V(0.0)
    }
}

#[unsafe_target_feature_specialize("sse2", "avx2")] //~ GENERATED clippy::implicit_return
pub mod kernels {
    pub fn lanes() -> usize {
        4
    }
}

// The attribute written by a macro_rules macro: its call site is the
// macro's text.
macro_rules! wrapped {
    ($name:ident) => {
        #[unsafe_target_feature("sse2")] //~ GENERATED clippy::implicit_return
        pub fn $name() -> u32 {
            1
        }
    };
}
wrapped!(one);

pub fn plain(x: u32) -> u32 {
    let y = x + 1;
    y //~ USER clippy::let_and_return //~ USER clippy::implicit_return
}
