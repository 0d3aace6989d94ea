// The attribute on one associated function of an impl: the macro sees a free
// function, whose inner function could not name the impl's `Self`. Refused at
// the first `Self`, in the signature or the body; items of the body with a
// `Self` of their own do not count.
use tfwrap::unsafe_target_feature;

#[derive(Clone, Copy, Debug, PartialEq)]
pub struct Pix5Inner(pub u32);
pub type Pix5 = Pix5Inner;

impl Pix5 {
    #[unsafe_target_feature("avx2")]
    pub fn new(v: u32) -> Self { //~ ERROR 27: unsupported by #[unsafe_target_feature(...)]; put the attribute on the outer `impl`
//~+ #[unsafe_target_feature(...)] on a method cannot see the self type and generics of its `impl`, which the safe wrapper needs
        Self(v)
    }

    #[unsafe_target_feature("avx2")]
    pub fn zero() -> Pix5 {
        let p = [Pix5Inner(0)];
        match p {
            [q] => Self::from(q), //~ ERROR 20: unsupported by #[unsafe_target_feature(...)]; put the attribute on the outer `impl`
//~+ #[unsafe_target_feature(...)] on a method cannot see the self type and generics of its `impl`, which the safe wrapper needs
        }
    }

    #[unsafe_target_feature("avx2")]
    pub fn from(q: Pix5) -> Pix5 {
        struct Local(u32);
        impl Local {
            fn get(self) -> Self {
                self
            }
        }
        Pix5Inner(Local(q.0).get().0)
    }
}

pub trait Make: Default {
    fn make() -> Self {
        Self::default()
    }
}

impl Make for Pix5 {
    #[unsafe_target_feature("avx2")]
    fn make() -> Pix5 {
        <Self as Default>::default() //~ ERROR 10: unsupported by #[unsafe_target_feature(...)]; put the attribute on the outer `impl`
//~+ #[unsafe_target_feature(...)] on a method cannot see the self type and generics of its `impl`, which the safe wrapper needs
    }
}

impl Default for Pix5 {
    fn default() -> Self {
        Pix5Inner(0)
    }
}
