// Functions the rewriter cannot make into a safe wrapper: const, async,
// foreign-ABI and C-variadic ones, refused at the qualifier.
use tfwrap::unsafe_target_feature;

#[unsafe_target_feature("avx2")]
pub const fn konst() {} //~ ERROR 5: unsupported by #[unsafe_target_feature(...)]
//~+ a `const fn` cannot call the `#[target_feature]` function that #[unsafe_target_feature(...)] writes; keep the function without the attribute

#[unsafe_target_feature("avx2")]
pub async fn later() {} //~ ERROR 5: unsupported by #[unsafe_target_feature(...)]
//~+ #[unsafe_target_feature(...)] would enable the features while the future is made, not while it runs; write the SIMD work in a plain `fn` with the attribute and call it from the `async fn`

#[unsafe_target_feature("avx2")]
extern "C" fn c_abi() {} //~ ERROR 1: unsupported by #[unsafe_target_feature(...)]
//~+ code outside Rust calls a function of a foreign ABI directly, past any safe wrapper #[unsafe_target_feature(...)] could write; write it `unsafe extern "C" fn`, to which the attribute adds only the features

#[unsafe_target_feature("avx2")]
pub extern fn bare_extern() {} //~ ERROR 5: unsupported by #[unsafe_target_feature(...)]
//~+ code outside Rust calls a function of a foreign ABI directly, past any safe wrapper #[unsafe_target_feature(...)] could write; write it `unsafe extern "C" fn`, to which the attribute adds only the features

#[unsafe_target_feature("avx2")]
pub fn variadic(x: u8, ...) {} //~ ERROR 24: unsupported by #[unsafe_target_feature(...)]
//~+ #[unsafe_target_feature(...)] passes each argument on by name, and `...` has none; take the values as a slice

// Already unsafe: only the target feature is added, qualifiers and all.
#[unsafe_target_feature("avx2")]
pub const unsafe fn fine() {}
