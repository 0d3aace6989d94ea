// The two attribute macros of tfwrap. Their logic is the C++ core's (compiled
// by bridge/build.rs); this file only hands rustc's tokens across the wire and
// back, so that every decision is made in one place. The user documentation
// lives in bridge/doc/, where its examples run as doctests.
#![doc = include_str!("doc/crate.md")]
// The guide: a proc-macro crate exports no modules to put it in.
#![doc = include_str!("doc/patterns.md")]
// The examples are what users copy: keep them warning-free on every
// supported compiler.
#![doc(test(attr(deny(warnings))))]

mod wire;

use proc_macro::TokenStream;

#[doc = include_str!("doc/unsafe_target_feature.md")]
#[proc_macro_attribute]
pub fn unsafe_target_feature(attr: TokenStream, item: TokenStream) -> TokenStream {
    wire::expand(wire::Entry::UnsafeTargetFeature, attr, item)
}

#[doc = include_str!("doc/unsafe_target_feature_specialize.md")]
#[proc_macro_attribute]
pub fn unsafe_target_feature_specialize(attr: TokenStream, item: TokenStream) -> TokenStream {
    wire::expand(wire::Entry::UnsafeTargetFeatureSpecialize, attr, item)
}
