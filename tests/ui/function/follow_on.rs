// A refused item stays as written beside its error, so that nothing else
// fails: the trait impl lacks no method, callers find the function, uses of
// the struct resolve.
use tfwrap::unsafe_target_feature;

pub trait Area {
    fn area(&self) -> u32;
}

pub struct Square(pub u32);

#[unsafe_target_feature("avx2")]
impl Area for Square {
    #[inline(never)] //~ ERROR 5: unsupported by #[unsafe_target_feature(...)]
    //~+ the safe wrapper that #[unsafe_target_feature(...)] writes is `#[inline(always)]`, which this contradicts; write `#[inline]`, which goes on the inner function, or nothing
    fn area(&self) -> u32 {
        self.0 * self.0
    }
}

#[unsafe_target_feature("avx2")]
pub const fn one() -> u32 { //~ ERROR 5: unsupported by #[unsafe_target_feature(...)]
    //~+ a `const fn` cannot call the `#[target_feature]` function that #[unsafe_target_feature(...)] writes; keep the function without the attribute
    1
}

#[unsafe_target_feature("avx2")]
pub struct Refused; //~ ERROR 1: unsupported by #[unsafe_target_feature(...)]
//~+ #[unsafe_target_feature(...)] goes on a function, an `impl` block or a module; put it on the functions that use the features

pub fn uses(s: &Square) -> u32 {
    let _ = Refused;
    s.area() + one()
}
