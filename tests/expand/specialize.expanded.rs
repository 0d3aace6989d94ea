#![allow(dead_code, unexpected_cfgs)]
mod end_to_end {
    mod simd_sse2 {
        pub const C: u32 = 1;
        #[inline(always)]
        pub fn f() {
            #[target_feature(enable = "sse2")]
            #[allow(unused_unsafe, non_snake_case)]
            #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
            unsafe fn _impl_f() {}
            unsafe {
                _impl_f()
            }
        }
    }
    #[cfg(nightly)]
    mod simd_avx2 {
        pub const C: u32 = 2;
        #[inline(always)]
        pub fn f() {
            #[target_feature(enable = "avx2")]
            #[allow(unused_unsafe, non_snake_case)]
            #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
            unsafe fn _impl_f() {}
            unsafe {
                _impl_f()
            }
        }
    }
}
mod level {
    mod simd_x86_64_v3 {
        #[inline(always)]
        pub fn f() {
            #[target_feature(enable = "avx,avx2,bmi1,bmi2,cmpxchg16b,f16c,fma,lzcnt,movbe,popcnt,sse3,sse4.1,sse4.2,ssse3,xsave")]
            #[allow(unused_unsafe, non_snake_case)]
            #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
            unsafe fn _impl_f() {}
            unsafe {
                _impl_f()
            }
        }
    }
}
mod level_named {
    mod simd_v2 {
        #[inline(always)]
        pub fn f() {
            #[target_feature(enable = "cmpxchg16b,popcnt,sse3,sse4.1,sse4.2,ssse3")]
            #[allow(unused_unsafe, non_snake_case)]
            #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
            unsafe fn _impl_f() {}
            unsafe {
                _impl_f()
            }
        }
    }
}
mod level_mixed {
    mod simd_aes_x86_64_v2_avx2 {
        #[inline(always)]
        pub fn f() {
            #[target_feature(enable = "aes,cmpxchg16b,popcnt,sse3,sse4.1,sse4.2,ssse3,avx2")]
            #[allow(unused_unsafe, non_snake_case)]
            #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
            unsafe fn _impl_f() {}
            unsafe {
                _impl_f()
            }
        }
    }
}
mod level_deduplicated {
    mod simd_v2s {
        #[inline(always)]
        pub fn f() {
            #[target_feature(enable = "sse4.1,cmpxchg16b,popcnt,sse3,sse4.2,ssse3,avx2")]
            #[allow(unused_unsafe, non_snake_case)]
            #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
            unsafe fn _impl_f() {}
            unsafe {
                _impl_f()
            }
        }
    }
}
mod level_marks {
    mod simd_x86_64_v2 {
        pub const A: u8 = 2;
    }
    #[cfg(x)]
    mod simd_x86_64_v3 {
        pub const A: u8 = 2;
        pub const B: u8 = 3;
    }
    const _: () = {
        #[deprecated(note = "`#[for_target_feature(\"x86-64-v3\")]` names a feature that no copy has, so this item is in none of them (the copies: `simd_x86_64_v2`, `simd_x86_64_v3`)")]
        const FOR_TARGET_FEATURE_MATCHES_NO_COPY: () = ();
        FOR_TARGET_FEATURE_MATCHES_NO_COPY
    }
    ;
}
