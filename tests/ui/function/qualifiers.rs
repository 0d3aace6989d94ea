// Functions the rewriter cannot make into a safe wrapper: const, async,
// foreign-ABI and C-variadic ones, refused at the qualifier.
use tfwrap::unsafe_target_feature;

#[unsafe_target_feature("avx2")]
pub const fn konst() {} //~ ERROR 5: unsupported by #[unsafe_target_feature(...)]

#[unsafe_target_feature("avx2")]
pub async fn later() {} //~ ERROR 5: unsupported by #[unsafe_target_feature(...)]

#[unsafe_target_feature("avx2")]
extern "C" fn c_abi() {} //~ ERROR 1: unsupported by #[unsafe_target_feature(...)]

#[unsafe_target_feature("avx2")]
pub extern fn bare_extern() {} //~ ERROR 5: unsupported by #[unsafe_target_feature(...)]

#[unsafe_target_feature("avx2")]
pub fn variadic(x: u8, ...) {} //~ ERROR 24: unsupported by #[unsafe_target_feature(...)]

// Already unsafe: only the target feature is added, qualifiers and all.
#[unsafe_target_feature("avx2")]
pub const unsafe fn fine() {}
