//! The two attribute macros of tfwrap. Their logic is the C++ core's (compiled
//! by bridge/build.rs); this file only hands rustc's tokens across the wire and
//! back, so that every decision is made in one place.

mod wire;

use proc_macro::TokenStream;

/// Compiles the annotated function, every function of an annotated `impl`
/// block, or every function of an annotated module, with the given target
/// features, behind a safe `#[inline(always)]` wrapper:
///
/// ```
/// # #[cfg(target_arch = "x86_64")]
/// # mod demo {
/// use core::arch::x86_64::*;
///
/// #[tfwrap::unsafe_target_feature("avx2")]
/// pub fn add8(a: [i32; 8], b: [i32; 8]) -> [i32; 8] {
///     let mut out = [0; 8];
///     unsafe {
///         let sum = _mm256_add_epi32(
///             _mm256_loadu_si256(a.as_ptr().cast()),
///             _mm256_loadu_si256(b.as_ptr().cast()),
///         );
///         _mm256_storeu_si256(out.as_mut_ptr().cast(), sum);
///     }
///     out
/// }
/// # }
/// ```
///
/// The wrapper is safe to call only on a CPU that has those features; the
/// caller checks that (for example with `is_x86_feature_detected!`).
#[proc_macro_attribute]
pub fn unsafe_target_feature(attr: TokenStream, item: TokenStream) -> TokenStream {
    wire::expand(wire::Entry::UnsafeTargetFeature, attr, item)
}

/// Emits one copy of the annotated module per argument, named after the
/// module and the argument's features, each rewritten as by
/// `unsafe_target_feature`. An argument is `"features"` or
/// `conditional("features", cfg-condition)`; items marked
/// `#[for_target_feature("…")]` stay only in the copies whose features they name.
#[proc_macro_attribute]
pub fn unsafe_target_feature_specialize(attr: TokenStream, item: TokenStream) -> TokenStream {
    wire::expand(wire::Entry::UnsafeTargetFeatureSpecialize, attr, item)
}
