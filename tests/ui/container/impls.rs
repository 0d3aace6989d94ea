// Impl blocks that #[unsafe_target_feature] refuses as a whole, and methods
// refused inside an otherwise good block, whose other items still compile.
use tfwrap::unsafe_target_feature;

pub struct S;
pub struct W<T>(pub T);
pub trait Named {
    fn name(&self) -> u32 {
        0
    }
}

#[unsafe_target_feature("avx2")]
unsafe impl Send for W<u8> {} //~ ERROR 1: unsupported by #[unsafe_target_feature(...)]
//~+ an `unsafe impl` has no functions for #[unsafe_target_feature(...)] to make safe; put the attribute on an `impl` block of functions

#[unsafe_target_feature("avx2")]
default impl<T> Named for W<T> {} //~ ERROR 1: unsupported by #[unsafe_target_feature(...)]
//~+ #[unsafe_target_feature(...)] does not rewrite what another impl may specialize (`default`); keep it in a second `impl` block without the attribute

#[unsafe_target_feature("avx2")]
default unsafe impl Sync for W<u16> {} //~ ERROR 1: unsupported by #[unsafe_target_feature(...)]
//~+ #[unsafe_target_feature(...)] does not rewrite what another impl may specialize (`default`); keep it in a second `impl` block without the attribute

#[unsafe_target_feature("avx2")]
impl Named for W<u32> {
    fn name(&self) -> u32 {
        1
    }
    default fn other(&self) {} //~ ERROR 5: unsupported by #[unsafe_target_feature(...)]
//~+ #[unsafe_target_feature(...)] does not rewrite what another impl may specialize (`default`); keep it in a second `impl` block without the attribute
}

pub struct V(pub u32);

#[unsafe_target_feature("avx2")]
impl V {
    pub const ONE: u32 = 1;
    pub fn get(&self) -> u32 {
        self.0
    }
    pub fn boxed(self: Box<Self>) -> u32 { //~ ERROR 22: unsupported by #[unsafe_target_feature(...)]
//~+ #[unsafe_target_feature(...)] supports the receivers `self`, `&self` and `&mut self`; write one of those, or keep this method in a second `impl` block without the attribute
        self.0
    }
    pub const fn zero() -> u32 { //~ ERROR 9: unsupported by #[unsafe_target_feature(...)]
//~+ a `const fn` cannot call the `#[target_feature]` function that #[unsafe_target_feature(...)] writes; keep it in a second `impl` block without the attribute
        0
    }
    pub fn pair(&self, (a, b): (u32, u32)) -> u32 { //~ ERROR 24: unsupported by #[unsafe_target_feature(...)]
//~+ #[unsafe_target_feature(...)] passes each parameter on by name; bind it to a name (`point: Point`) and destructure it in the body
        a + b
    }
    pub fn twice(&self) -> u32 {
        self.get() * 2 + Self::ONE
    }
}

#[unsafe_target_feature("avx2")]
impl Named for V {
    fn name(self: &Self) -> u32 { //~ ERROR 17: unsupported by #[unsafe_target_feature(...)]
//~+ #[unsafe_target_feature(...)] supports the receivers `self`, `&self` and `&mut self`; write one of those, or keep this method in a second `impl` block without the attribute
        0
    }
}

// The good methods of the block above exist and keep safe signatures.
pub fn uses(v: &V) -> u32 {
    v.get() + v.twice()
}
