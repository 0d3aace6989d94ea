// A crate that forbids unsafe code sees the `unsafe` of every form the
// attributes write, at the feature literal (at `dispatch` for the
// dispatcher's own block); the already-unsafe form at the user's `unsafe fn`.
#![forbid(unsafe_code)]
use tfwrap::{unsafe_target_feature, unsafe_target_feature_specialize};

#[unsafe_target_feature("avx2")] //~ ERROR 25: usage of an `unsafe` block
pub fn free(x: u32) -> u32 {
    x
}

pub struct S;

#[unsafe_target_feature("avx2")] //~ ERROR 25: usage of an `unsafe` block
impl S {
    pub fn method(&self) -> u32 {
        1
    }
}

#[unsafe_target_feature("avx2")]
/// # Safety
/// `p` is valid.
pub unsafe fn already(p: *const u32) -> u32 {
    //~^ ERROR 1: declaration of an `unsafe` function
    *p
}

#[unsafe_target_feature("avx2")] //~ ERROR 25: usage of an `unsafe` block
pub mod module {
    pub fn in_module() {}
}

#[unsafe_target_feature_specialize("sse2", "avx2", dispatch(static))]
//~^ ERROR 36: usage of an `unsafe` block
//~^^ ERROR 44: usage of an `unsafe` block
pub mod copies {
    pub fn dot(a: u32) -> u32 {
        a
    }
}

#[unsafe_target_feature_specialize("sse2", "avx2", dispatch)]
//~^ ERROR 36: usage of an `unsafe` block
//~^^ ERROR 44: usage of an `unsafe` block
//~^^^ ERROR 52: usage of an `unsafe` block
pub mod dispatched {
    pub fn dot(a: u32) -> u32 {
        a
    }
}
