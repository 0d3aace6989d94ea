// Receivers on free functions: the attribute belongs on the `impl` block; an
// explicit `self` type is refused at its `:` before that.
use tfwrap::unsafe_target_feature;

#[unsafe_target_feature("avx2")]
pub fn by_ref(&self) {} //~ ERROR 15: unsupported by #[unsafe_target_feature(...)]; put the attribute on the outer `impl`
//~+ #[unsafe_target_feature(...)] on a method cannot see the self type and generics of its `impl`, which the safe wrapper needs

#[unsafe_target_feature("avx2")]
pub fn by_mut_value(mut self, x: u8) {} //~ ERROR 21: unsupported by #[unsafe_target_feature(...)]; put the attribute on the outer `impl`
//~+ #[unsafe_target_feature(...)] on a method cannot see the self type and generics of its `impl`, which the safe wrapper needs

#[unsafe_target_feature("avx2")]
pub fn with_lifetime(&'static mut self) {} //~ ERROR 22: unsupported by #[unsafe_target_feature(...)]; put the attribute on the outer `impl`
//~+ #[unsafe_target_feature(...)] on a method cannot see the self type and generics of its `impl`, which the safe wrapper needs

#[unsafe_target_feature("avx2")]
pub fn boxed(self: Box<Self>) {} //~ ERROR 18: unsupported by #[unsafe_target_feature(...)]
//~+ #[unsafe_target_feature(...)] supports the receivers `self`, `&self` and `&mut self`; write one of those, or keep this method in a second `impl` block without the attribute

pub struct S;

#[unsafe_target_feature("avx2")]
impl S {
    pub fn rc(self: std::rc::Rc<Self>) {} //~ ERROR 19: unsupported by #[unsafe_target_feature(...)]
//~+ #[unsafe_target_feature(...)] supports the receivers `self`, `&self` and `&mut self`; write one of those, or keep this method in a second `impl` block without the attribute
}
