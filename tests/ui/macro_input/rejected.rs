// Refusals of input made by `macro_rules!` substitutions point at the
// substituted tokens, where the macro was called, with the usual messages.
use tfwrap::{unsafe_target_feature, unsafe_target_feature_specialize};

macro_rules! feature {
    ($l:literal, $name:ident) => {
        #[unsafe_target_feature($l)]
        pub fn $name() {}
    };
}
feature!(5, number);
//~^ ERROR 10: expected string literal
feature!(b"avx2", byte_string);
//~^ ERROR 10: expected string literal

macro_rules! whole_item {
    ($i:item) => {
        #[unsafe_target_feature("avx2")]
        $i
    };
}
whole_item!(pub const fn constant() {});
//~^ ERROR 17: unsupported by #[unsafe_target_feature(...)]
//~+ a `const fn` cannot call the `#[target_feature]` function that #[unsafe_target_feature(...)] writes; keep the function without the attribute
whole_item!(pub struct NotAFunction;);
//~^ ERROR 13: unsupported by #[unsafe_target_feature(...)]
//~+ #[unsafe_target_feature(...)] goes on a function, an `impl` block or a module; put it on the functions that use the features

macro_rules! attributes {
    ($($attribute:tt)*) => {
        #[unsafe_target_feature("avx2")]
        $($attribute)*
        pub fn attributed() {}
    };
}
attributes!(#[inline(never)]);
//~^ ERROR 13: unsupported by #[unsafe_target_feature(...)]
//~+ the safe wrapper that #[unsafe_target_feature(...)] writes is `#[inline(always)]`, which this contradicts; write `#[inline]`, which goes on the inner function, or nothing

// rustc applies the `cfg_attr` before the macro sees the item.
#[unsafe_target_feature("avx2")]
#[cfg_attr(all(), inline(never))]
//~^ ERROR 1: unsupported by #[unsafe_target_feature(...)]
//~+ the safe wrapper that #[unsafe_target_feature(...)] writes is `#[inline(always)]`, which this contradicts; write `#[inline]`, which goes on the inner function, or nothing
pub fn through_cfg_attr() {}

macro_rules! copies {
    ($l:literal, $name:ident) => {
        #[unsafe_target_feature_specialize($l, "sse2")]
        pub mod $name {
            pub fn f() {}
        }
    };
}
copies!(5, number_copies);
//~^ ERROR 9: expected string literal

macro_rules! selection {
    ($l:literal) => {
        #[unsafe_target_feature_specialize("sse2")]
        pub mod selected {
            #[for_target_feature($l)]
            pub fn f() {}
        }
    };
}
selection!(b"sse2");
//~^ ERROR 12: expected string literal
