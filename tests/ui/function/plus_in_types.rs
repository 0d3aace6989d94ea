// Bounds joined by `+` where a type cannot take them (behind `&` and `*`,
// after a function type's `->`): rustc refuses the item as it parses it, and
// the macro, given the item all the same, refuses it with the same words at
// the same place. Where `+` is valid, tests/e2e/shapes compiles it.
use tfwrap::unsafe_target_feature;
pub trait A {}
pub trait Tr {}

#[unsafe_target_feature("avx2")]
pub fn by_ref(x: &dyn A + Send) {} //~ ERROR 19: ambiguous `+` in a type
//~^ ERROR 19: ambiguous `+` in a type

#[unsafe_target_feature("avx2")]
pub fn fn_ptr(x: fn() -> impl A + Send) {} //~ ERROR 26: ambiguous `+` in a type
//~^ ERROR 26: ambiguous `+` in a type

#[unsafe_target_feature("avx2")]
pub fn ret() -> &'static dyn A + Sync { //~ ERROR 26: ambiguous `+` in a type
//~^ ERROR 26: ambiguous `+` in a type
    loop {}
}

#[unsafe_target_feature("avx2")]
impl Tr for *const dyn A + Send {} //~ ERROR 20: ambiguous `+` in a type
//~^ ERROR 20: ambiguous `+` in a type

#[unsafe_target_feature("avx2")]
pub fn sugar(x: Box<dyn Fn() -> dyn A + Send>) {} //~ ERROR 33: ambiguous `+` in a type
//~^ ERROR 33: ambiguous `+` in a type
