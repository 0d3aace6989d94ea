// Attributes without a sound place refuse the function: the whole attribute
// is spanned, and the second line says why; accepted ones before it do not
// matter. (Those with a place: routed.rs.)
use tfwrap::unsafe_target_feature;

#[unsafe_target_feature("avx2")]
#[inline(never)] //~ ERROR 1: unsupported by #[unsafe_target_feature(...)]
//~+ the safe wrapper that #[unsafe_target_feature(...)] writes is `#[inline(always)]`, which this contradicts; write `#[inline]`, which goes on the inner function, or nothing
pub fn never() {}

#[unsafe_target_feature("avx2")]
/// Documented.
#[inline]
  #[track_caller] //~ ERROR 3: unsupported by #[unsafe_target_feature(...)]
//~+ #[unsafe_target_feature(...)] cannot tell whether this attribute belongs on the safe wrapper or on the inner `#[target_feature]` function; keep the function without the attribute
pub fn caller() -> u8 {
    0
}

#[unsafe_target_feature("avx2")]
#[target_feature(enable = "fma")] //~ ERROR 1: unsupported by #[unsafe_target_feature(...)]
//~+ #[unsafe_target_feature(...)] writes the `#[target_feature]` itself; list every feature in its string (`"avx2,fma"`)
pub fn twice() {}

#[unsafe_target_feature("avx2")]
#[no_mangle] //~ ERROR 1: unsupported by #[unsafe_target_feature(...)]
//~+ foreign code would call the safe wrapper that #[unsafe_target_feature(...)] writes without knowing the CPU has the features; export an `unsafe extern "C" fn`, to which the attribute adds only the features
pub fn exported() {}

#[unsafe_target_feature("avx2")]
#[export_name = "renamed"] //~ ERROR 1: unsupported by #[unsafe_target_feature(...)]
//~+ foreign code would call the safe wrapper that #[unsafe_target_feature(...)] writes without knowing the CPU has the features; export an `unsafe extern "C" fn`, to which the attribute adds only the features
pub fn renamed() {}

// Inside `cfg_attr`, the attribute without a place gives the reason.
#[unsafe_target_feature("avx2")]
#[cfg_attr(unix, cold, inline(never))] //~ ERROR 1: unsupported by #[unsafe_target_feature(...)]
//~+ the safe wrapper that #[unsafe_target_feature(...)] writes is `#[inline(always)]`, which this contradicts; write `#[inline]`, which goes on the inner function, or nothing
pub fn conditional() {}

#[unsafe_target_feature("avx2")]
pub fn inner() {
    #![track_caller] //~ ERROR 5: unsupported by #[unsafe_target_feature(...)]
    //~+ #[unsafe_target_feature(...)] cannot tell whether this attribute belongs on the safe wrapper or on the inner `#[target_feature]` function; keep the function without the attribute
}

pub struct S;

#[unsafe_target_feature("avx2")]
impl S {
    #[forbid(unused)] //~ ERROR 5: unsupported by #[unsafe_target_feature(...)]
    //~+ #[unsafe_target_feature(...)] cannot tell whether this attribute belongs on the safe wrapper or on the inner `#[target_feature]` function; keep it in a second `impl` block without the attribute
    pub fn method(&self) {}
}
