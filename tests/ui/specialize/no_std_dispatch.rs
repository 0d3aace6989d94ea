// A `#![no_std]` crate has no run-time feature detection: the error of a
// run-time `dispatch` points at `dispatch`, and `dispatch(static)`, which
// chooses at compile time, builds.
#![no_std]
use tfwrap::unsafe_target_feature_specialize;

// rustc reports it at each use of the detection (the dispatcher's and the
// tables').
#[unsafe_target_feature_specialize("sse2", "avx2", dispatch)] //~ ERROR 52: cannot find `std` in the crate root
//~^ ERROR 52: cannot find `std` in the crate root
//~^^ ERROR 52: cannot find `std` in the crate root
//~^^^ ERROR 52: cannot find `std` in the crate root
//~^^^^ ERROR 52: cannot find `std` in the crate root
//~^^^^^ ERROR 52: cannot find `std` in the crate root
pub mod detected {
    pub fn add(a: u32, b: u32) -> u32 {
        a + b
    }
}

#[unsafe_target_feature_specialize("sse2", "avx2", dispatch(static))]
pub mod chosen {
    pub fn add(a: u32, b: u32) -> u32 {
        a + b
    }
}
