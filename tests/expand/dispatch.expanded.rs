#![allow(unexpected_cfgs)]
pub mod kernels_sse2 {
    #[inline(always)]
    #[doc = " Dot product."]
    #[allow(clippy::not_unsafe_ptr_arg_deref)]
    pub fn dot(a: &[f32], b: &[f32]) -> f32 {
        #[target_feature(enable = "sse2")]
        #[allow(unused_unsafe, non_snake_case)]
        #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
        unsafe fn _impl_dot(a: &[f32], b: &[f32]) -> f32 {
            a.iter().zip(b).map(| (x, y) | x * y).sum()
        }
        unsafe {
            _impl_dot(a, b)
        }
    }
    #[inline(always)]
    #[allow(clippy::not_unsafe_ptr_arg_deref)]
    pub fn first<T: Copy>(xs: &[T]) -> T {
        #[target_feature(enable = "sse2")]
        #[allow(unused_unsafe, non_snake_case)]
        #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
        unsafe fn _impl_first<T: Copy>(xs: &[T]) -> T {
            xs[0]
        }
        unsafe {
            _impl_first::<T>(xs)
        }
    }
    #[target_feature(enable = "sse2")]
    #[allow(unused_unsafe)]
    #[doc = " # Safety"]
    #[doc = " `p` is readable."]
    pub unsafe fn read(p: * const f32) -> f32 {
        * p
    }
    #[doc = " This copy's dispatched functions."]
    #[allow(deprecated)]
    pub static TABLE: super::kernels::Table = super::kernels::Table {
        __tfwrap_name: "kernels_sse2", __tfwrap_features: &["sse2"], dot, read,
    }
    ;
}
#[cfg(feature = "wide")]
pub mod kernels_avx2_fma {
    #[inline(always)]
    #[doc = " Dot product."]
    #[allow(clippy::not_unsafe_ptr_arg_deref)]
    pub fn dot(a: &[f32], b: &[f32]) -> f32 {
        #[target_feature(enable = "avx2,fma")]
        #[allow(unused_unsafe, non_snake_case)]
        #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
        unsafe fn _impl_dot(a: &[f32], b: &[f32]) -> f32 {
            a.iter().zip(b).map(| (x, y) | x * y).sum()
        }
        unsafe {
            _impl_dot(a, b)
        }
    }
    #[inline(always)]
    #[allow(clippy::not_unsafe_ptr_arg_deref)]
    pub fn first<T: Copy>(xs: &[T]) -> T {
        #[target_feature(enable = "avx2,fma")]
        #[allow(unused_unsafe, non_snake_case)]
        #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
        unsafe fn _impl_first<T: Copy>(xs: &[T]) -> T {
            xs[0]
        }
        unsafe {
            _impl_first::<T>(xs)
        }
    }
    #[target_feature(enable = "avx2,fma")]
    #[allow(unused_unsafe)]
    #[doc = " # Safety"]
    #[doc = " `p` is readable."]
    pub unsafe fn read(p: * const f32) -> f32 {
        * p
    }
    #[doc = " This copy's dispatched functions."]
    #[allow(deprecated)]
    pub static TABLE: super::kernels::Table = super::kernels::Table {
        __tfwrap_name: "kernels_avx2_fma", __tfwrap_features: &["avx2", "fma"], dot, read,
    }
    ;
}
pub mod kernels {
    #[cfg(any(target_arch = "x86", target_arch = "x86_64"))]
    macro_rules! __tfwrap_detected {
        ($ ($ feature: tt), *) => {
            true $ (&&(cfg!(target_feature = $ feature) ||::std::arch::is_x86_feature_detected!($ feature))) *
        }
        ;
    }
    #[cfg(target_arch = "aarch64")]
    macro_rules! __tfwrap_detected {
        ($ ($ feature: tt), *) => {
            true $ (&&(cfg!(target_feature = $ feature) ||::std::arch::is_aarch64_feature_detected!($ feature))) *
        }
        ;
    }
    #[cfg(not(any(target_arch = "x86", target_arch = "x86_64", target_arch = "aarch64")))]
    macro_rules! __tfwrap_detected {
        ($ ($ feature: tt), *) => {
            true $ (&&cfg!(target_feature = $ feature)) *
        }
        ;
    }
    #[doc = " Dot product."]
    #[inline]
    #[allow(dead_code)]
    pub fn dot(a: &[f32], b: &[f32]) -> f32 {
        #[cfg(all(feature = "wide"))]
        {
            if::core::cfg!(all(target_feature = "avx2", target_feature = "fma")) {
                return super::kernels_avx2_fma::dot(a, b);
            }
        }
        #[cfg(all(not(feature = "wide")))]
        {
            if::core::cfg!(all(target_feature = "sse2")) {
                return super::kernels_sse2::dot(a, b);
            }
        }
        type __TfwrapFn = fn(&[f32], &[f32]) -> f32;
        static __TFWRAP_CHOSEN: ::core::sync::atomic::AtomicPtr<() > =::core::sync::atomic::AtomicPtr::new(::core::ptr::null_mut());
        #[cold]
        #[allow(unreachable_code)]
        #[inline(never)]
        fn __tfwrap_first_call(a: &[f32], b: &[f32]) -> f32 {
            let chosen: __TfwrapFn = loop {
                #[cfg(feature = "wide")]
                {
                    if __tfwrap_detected!("avx2", "fma") {
                        break super::kernels_avx2_fma::dot;
                    }
                }
                if __tfwrap_detected!("sse2") {
                    break super::kernels_sse2::dot;
                }
                ::core::panic!("{}", "kernels::dot: this CPU has the target features of no copy (avx2+fma, sse2)")
            }
            ;
            __TFWRAP_CHOSEN.store(chosen as * mut(),::core::sync::atomic::Ordering::Relaxed);
            chosen(a, b)
        }
        let chosen = __TFWRAP_CHOSEN.load(::core::sync::atomic::Ordering::Relaxed);
        if chosen.is_null() {
            return __tfwrap_first_call(a, b);
        }
        let chosen: __TfwrapFn = unsafe {
            ::core::mem::transmute::<* mut(), __TfwrapFn>(chosen)
        }
        ;
        chosen(a, b)
    }
    #[inline]
    #[allow(dead_code)]
    pub fn first<T: Copy>(xs: &[T]) -> T {
        #[cfg(feature = "wide")]
        {
            if __tfwrap_detected!("avx2", "fma") {
                return super::kernels_avx2_fma::first::<T>(xs);
            }
        }
        if __tfwrap_detected!("sse2") {
            return super::kernels_sse2::first::<T>(xs);
        }
        ::core::panic!("{}", "kernels::first: this CPU has the target features of no copy (avx2+fma, sse2)")
    }
    #[doc = " # Safety"]
    #[doc = " `p` is readable."]
    #[inline]
    #[allow(dead_code)]
    #[allow(unused_unsafe)]
    pub unsafe fn read(p: * const f32) -> f32 {
        #[cfg(all(feature = "wide"))]
        {
            if::core::cfg!(all(target_feature = "avx2", target_feature = "fma")) {
                return unsafe {
                    super::kernels_avx2_fma::read(p)
                }
                ;
            }
        }
        #[cfg(all(not(feature = "wide")))]
        {
            if::core::cfg!(all(target_feature = "sse2")) {
                return unsafe {
                    super::kernels_sse2::read(p)
                }
                ;
            }
        }
        type __TfwrapFn = unsafe fn(* const f32) -> f32;
        static __TFWRAP_CHOSEN: ::core::sync::atomic::AtomicPtr<() > =::core::sync::atomic::AtomicPtr::new(::core::ptr::null_mut());
        #[cold]
        #[allow(unreachable_code)]
        #[inline(never)]
        unsafe fn __tfwrap_first_call(p: * const f32) -> f32 {
            let chosen: __TfwrapFn = loop {
                #[cfg(feature = "wide")]
                {
                    if __tfwrap_detected!("avx2", "fma") {
                        break super::kernels_avx2_fma::read;
                    }
                }
                if __tfwrap_detected!("sse2") {
                    break super::kernels_sse2::read;
                }
                ::core::panic!("{}", "kernels::read: this CPU has the target features of no copy (avx2+fma, sse2)")
            }
            ;
            __TFWRAP_CHOSEN.store(chosen as * mut(),::core::sync::atomic::Ordering::Relaxed);
            unsafe {
                chosen(p)
            }
        }
        let chosen = __TFWRAP_CHOSEN.load(::core::sync::atomic::Ordering::Relaxed);
        if chosen.is_null() {
            return unsafe {
                __tfwrap_first_call(p)
            }
            ;
        }
        let chosen: __TfwrapFn = unsafe {
            ::core::mem::transmute::<* mut(), __TfwrapFn>(chosen)
        }
        ;
        unsafe {
            chosen(p)
        }
    }
    #[doc = " The dispatched functions of one copy of `kernels`, as function pointers, with the copy's name and target features."]
    #[doc = ""]
    #[doc = " Each copy has one as `TABLE`; `kernels::table()` gives the one this CPU runs best, `kernels::tables()` every one this CPU can run."]
    #[derive(::core::clone::Clone,::core::marker::Copy)]
    pub struct Table {
        pub(super) __tfwrap_name: &'static str, pub(super) __tfwrap_features: &'static [&'static str], #[doc = " Dot product."]
        pub dot: fn(&[f32], &[f32]) -> f32, #[doc = " # Safety"]
        #[doc = " `p` is readable."]
        pub read: unsafe fn(* const f32) -> f32,
    }
    impl Table {
        #[doc = " The copy's module: `kernels_…`."]
        #[inline]
        pub fn name(&self) -> &'static str {
            self.__tfwrap_name
        }
        #[doc = " The target features the copy is compiled with."]
        #[inline]
        pub fn features(&self) -> &'static [&'static str] {
            self.__tfwrap_features
        }
    }
    impl::core::fmt::Debug for Table {
        fn fmt(&self, f: &mut::core::fmt::Formatter<'_>) -> ::core::fmt::Result {
            f.debug_struct("Table").field("name", &self.__tfwrap_name).field("features", &self.__tfwrap_features).finish_non_exhaustive()
        }
    }
    #[doc = " The table of the copy that this CPU runs best: the one the dispatchers call."]
    #[inline]
    pub fn table() -> &'static Table {
        #[cfg(all(feature = "wide"))]
        {
            if::core::cfg!(all(target_feature = "avx2", target_feature = "fma")) {
                return &super::kernels_avx2_fma::TABLE;
            }
        }
        #[cfg(all(not(feature = "wide")))]
        {
            if::core::cfg!(all(target_feature = "sse2")) {
                return &super::kernels_sse2::TABLE;
            }
        }
        static __TFWRAP_CHOSEN: ::core::sync::atomic::AtomicPtr<Table> =::core::sync::atomic::AtomicPtr::new(::core::ptr::null_mut());
        #[cold]
        #[allow(unreachable_code)]
        #[inline(never)]
        fn __tfwrap_first_call() -> &'static Table {
            let chosen: &'static Table = loop {
                #[cfg(feature = "wide")]
                {
                    if __tfwrap_detected!("avx2", "fma") {
                        break &super::kernels_avx2_fma::TABLE;
                    }
                }
                if __tfwrap_detected!("sse2") {
                    break &super::kernels_sse2::TABLE;
                }
                ::core::panic!("{}", "kernels::table: this CPU has the target features of no copy (avx2+fma, sse2)")
            }
            ;
            __TFWRAP_CHOSEN.store(chosen as * const Table as * mut Table,::core::sync::atomic::Ordering::Relaxed);
            chosen
        }
        let chosen = __TFWRAP_CHOSEN.load(::core::sync::atomic::Ordering::Relaxed);
        if chosen.is_null() {
            return __tfwrap_first_call();
        }
        unsafe {
            &* chosen
        }
    }
    #[doc = " Every copy's name, in the order listed, with its table where this CPU can run it and `None` where it cannot (or where the copy's condition leaves it out of this build)."]
    pub fn tables() -> [(&'static str,::core::option::Option<&'static Table>); 2] {
        #[allow(unused_mut)]
        let mut all: [(&'static str,::core::option::Option<&'static Table>); 2] = [("kernels_sse2",::core::option::Option::None), ("kernels_avx2_fma",::core::option::Option::None)];
        #[cfg(feature = "wide")]
        {
            if __tfwrap_detected!("avx2", "fma") {
                all[1].1 =::core::option::Option::Some(&super::kernels_avx2_fma::TABLE);
            }
        }
        if __tfwrap_detected!("sse2") {
            all[0].1 =::core::option::Option::Some(&super::kernels_sse2::TABLE);
        }
        all
    }
}
