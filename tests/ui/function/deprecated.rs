// `#[deprecated]` goes on the wrapper, which callers see; its inner function
// is not deprecated, so the wrapper's own call says nothing.
#![deny(deprecated)]
use tfwrap::unsafe_target_feature;

#[unsafe_target_feature("avx2")]
#[deprecated(note = "use value")]
pub fn old() {}

pub struct S;

#[unsafe_target_feature("avx2")]
impl S {
    #[deprecated]
    #[cold]
    pub fn gone(&self) {}
}

pub fn callers(s: &S) {
    old(); //~ ERROR 5: use of deprecated function `old`: use value
    s.gone(); //~ ERROR 7: use of deprecated method `S::gone`
}
