// Items #[unsafe_target_feature] does not rewrite: each is refused at its
// first token and left out, whatever it contains.
use tfwrap::unsafe_target_feature;

#[unsafe_target_feature("avx2")]
pub struct S; //~ ERROR 1: unsupported by #[unsafe_target_feature(...)]
//~+ #[unsafe_target_feature(...)] goes on a function, an `impl` block or a module; put it on the functions that use the features

#[unsafe_target_feature("avx2")]
#[repr(C)] //~ ERROR 1: unsupported by #[unsafe_target_feature(...)]
//~+ #[unsafe_target_feature(...)] goes on a function, an `impl` block or a module; put it on the functions that use the features
pub struct C(u8);

#[unsafe_target_feature("avx2")]
    static X: u8 = 0; //~ ERROR 5: unsupported by #[unsafe_target_feature(...)]
//~+ #[unsafe_target_feature(...)] goes on a function, an `impl` block or a module; put it on the functions that use the features

#[unsafe_target_feature("avx2")]
pub trait T { //~ ERROR 1: unsupported by #[unsafe_target_feature(...)]
//~+ #[unsafe_target_feature(...)] goes on a function, an `impl` block or a module; put it on the functions that use the features
    fn f(&self) -> u8 {
        0
    }
}

#[unsafe_target_feature("avx2")]
extern "C" { //~ ERROR 1: unsupported by #[unsafe_target_feature(...)]
//~+ #[unsafe_target_feature(...)] goes on a function, an `impl` block or a module; put it on the functions that use the features
    fn g();
}

#[unsafe_target_feature("avx2")]
  use core::mem; //~ ERROR 3: unsupported by #[unsafe_target_feature(...)]
//~+ #[unsafe_target_feature(...)] goes on a function, an `impl` block or a module; put it on the functions that use the features

#[unsafe_target_feature("avx2")]
macro_rules! m { //~ ERROR 1: unsupported by #[unsafe_target_feature(...)]
//~+ #[unsafe_target_feature(...)] goes on a function, an `impl` block or a module; put it on the functions that use the features
    () => {};
}
