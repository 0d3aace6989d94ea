//! Input that reaches the attributes through `macro_rules!` substitutions
//! (each captured fragment arrives in an invisible group), feature literals
//! with escapes or in raw form, doc comments and attributes from `cfg_attr`.
//!
//! Every wrapped body calls an AVX2 intrinsic without an `unsafe` block, so
//! the crate builds only if each inner function really carries `avx2`.
#![cfg(target_arch = "x86_64")]
#![deny(unsafe_op_in_unsafe_fn)]

use tfwrap::{unsafe_target_feature, unsafe_target_feature_specialize};

/// An AVX2-only operation: lane sums of eight `i32`s, then lane 0.
macro_rules! avx2_only {
    ($x:expr) => {{
        use ::std::arch::x86_64::*;
        let v = _mm256_add_epi32(_mm256_set1_epi32($x as i32), _mm256_set1_epi32(1));
        _mm256_extract_epi32::<0>(v)
    }};
}

macro_rules! typed {
    ($name:ident, $t:ty, $r:ty) => {
        #[unsafe_target_feature("avx2")]
        pub fn $name(x: $t) -> $r {
            avx2_only!(x.len()) as $r
        }
    };
}
typed!(len_plus_one, &[u8], usize);
typed!(str_len_plus_one, &'static str, u64);

macro_rules! with_vis {
    ($v:vis, $name:ident) => {
        #[unsafe_target_feature("avx2")]
        $v fn $name() -> i32 {
            avx2_only!(1)
        }
    };
}
with_vis!(pub, public);
with_vis!(pub(crate), crate_visible);
with_vis!(, private);

pub fn restricted() -> i32 {
    crate_visible() + private()
}

macro_rules! with_body {
    ($b:block) => {
        #[unsafe_target_feature("avx2")]
        pub fn body_from_macro() -> i32 $b
    };
}
with_body!({ avx2_only!(6) });

macro_rules! whole_item {
    ($i:item) => {
        #[unsafe_target_feature("avx2")]
        $i
    };
}
whole_item!(
    pub fn item_from_macro(x: i32) -> i32 {
        avx2_only!(x)
    }
);

macro_rules! feature {
    ($l:literal, $name:ident) => {
        #[unsafe_target_feature($l)]
        pub fn $name() -> i32 {
            avx2_only!(2)
        }
    };
}
feature!("avx2", literal_from_macro);
feature!("av\x782", escaped_literal_from_macro);

macro_rules! feature_expr {
    ($e:expr) => {
        #[unsafe_target_feature($e)]
        pub fn expr_literal_from_macro() -> i32 {
            avx2_only!(2)
        }
    };
}
feature_expr!("avx2");

#[unsafe_target_feature("av\x782")]
pub fn escaped() -> i32 {
    avx2_only!(3)
}

#[unsafe_target_feature(r"avx2")]
pub fn raw() -> i32 {
    avx2_only!(4)
}

#[unsafe_target_feature(r#"avx2"#)]
pub fn raw_hashes() -> i32 {
    avx2_only!(5)
}

/// Documented above the attribute.
#[unsafe_target_feature("avx2")]
/// And below it.
pub fn documented() -> i32 {
    avx2_only!(7)
}

#[cfg_attr(all(), unsafe_target_feature("avx2"))]
pub fn through_cfg_attr() -> i32 {
    avx2_only!(8)
}

// rustc applies these before the macro sees the item: it gets `#[inline]`
// and nothing in place of the second.
#[unsafe_target_feature("avx2")]
#[cfg_attr(all(), inline)]
#[cfg_attr(any(), inline(never))]
pub fn with_cfg_attrs() -> i32 {
    avx2_only!(9)
}

macro_rules! generic {
    ($name:ident, $lt:lifetime, $p:pat, $path:path) => {
        #[unsafe_target_feature("avx2")]
        pub fn $name<$lt>($p: &$lt $path, y: &$lt $path) -> &$lt $path {
            let _ = avx2_only!(0);
            y
        }
    };
}
generic!(second, 'a, _, u32);

pub struct Counter(pub i32);

macro_rules! methods {
    ($t:ty, $r:ty) => {
        #[unsafe_target_feature("avx2")]
        impl Counter {
            pub fn bumped(&self, by: $r) -> $t {
                Counter(avx2_only!(self.0 + by - 1))
            }
        }
    };
}
methods!(Counter, i32);

macro_rules! specialized {
    ($a:literal, $b:literal, $name:ident, $t:ty) => {
        #[unsafe_target_feature_specialize($a, $b)]
        pub mod $name {
            pub fn id(x: $t) -> $t {
                x
            }
            #[for_target_feature($a)]
            pub fn wide(x: $t) -> $t {
                avx2_only!(x) as $t
            }
        }
    };
}
specialized!("av\x782", "sse2", kernels, u32);

pub fn specialized_sum() -> u32 {
    kernels_avx2::wide(1) + kernels_avx2::id(10) + kernels_sse2::id(100)
}
