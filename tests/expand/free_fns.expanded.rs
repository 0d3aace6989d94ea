#![allow(dead_code, unused_variables, unused_mut, unexpected_cfgs)]
mod unsafe_inline_always {
    #[target_feature(enable = "avx2")]
    #[allow(unused_unsafe)]
    #[inline]
    #[cold]
    pub unsafe fn f(x: (u8, u8)) {}
}
mod unsafe_cfg_attr_inline {
    #[target_feature(enable = "avx2")]
    #[allow(unused_unsafe)]
    #[cfg_attr(x, cold, inline)]
    #[cfg_attr(y, cfg_attr(z, inline))]
    unsafe fn f() {}
}
mod unsafe_const {
    #[target_feature(enable = "avx2")]
    #[allow(unused_unsafe)]
    const unsafe fn f() {}
}
mod unsafe_async {
    #[target_feature(enable = "avx2")]
    #[allow(unused_unsafe)]
    async unsafe fn f() {}
}
mod unsafe_inner_attr {
    #[target_feature(enable = "avx2")]
    #[allow(unused_unsafe)]
    unsafe fn f() -> u8 {
        #![allow(unused)]
        1
    }
}
mod generic_sum {
    #[inline(always)]
    #[allow(clippy::not_unsafe_ptr_arg_deref)]
    pub fn sum<T: Copy>(xs: &[T], __arg_1__: u8) -> T where T: Default, {
        #[target_feature(enable = "avx2")]
        #[allow(unused_unsafe, non_snake_case)]
        #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
        unsafe fn _impl_sum<T: Copy>(xs: &[T], _: u8) -> T where T: Default, {
            T::default()
        }
        unsafe {
            _impl_sum::<T>(xs, __arg_1__)
        }
    }
}
mod two_params {
    #[inline(always)]
    #[allow(clippy::not_unsafe_ptr_arg_deref)]
    fn f(a: u8, b: u8) {
        #[target_feature(enable = "avx2")]
        #[allow(unused_unsafe, non_snake_case)]
        #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
        unsafe fn _impl_f(a: u8, b: u8) {}
        unsafe {
            _impl_f(a, b)
        }
    }
}
mod no_params {
    #[inline(always)]
    fn f() {
        #[target_feature(enable = "avx2")]
        #[allow(unused_unsafe, non_snake_case)]
        #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
        unsafe fn _impl_f() {}
        unsafe {
            _impl_f()
        }
    }
}
#[rustfmt::skip]
mod binding_patterns {
    #[inline(always)]
    #[allow(clippy::not_unsafe_ptr_arg_deref)]
    fn f(x: u32, y: u32, z: u8, __arg_3__: u64) -> u32 {
        #[target_feature(enable = "avx2")]
        #[allow(unused_unsafe, non_snake_case)]
        #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
        unsafe fn _impl_f(mut x: u32, ref y: u32, z @ _: u8, _: u64) -> u32 {
            x
        }
        unsafe {
            _impl_f(x, y, z, __arg_3__)
        }
    }
}
mod two_wildcards {
    #[inline(always)]
    #[allow(clippy::not_unsafe_ptr_arg_deref)]
    fn f(__arg_0__: u8, __arg_1__: u8) {
        #[target_feature(enable = "avx2")]
        #[allow(unused_unsafe, non_snake_case)]
        #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
        unsafe fn _impl_f(_: u8, _: u8) {}
        unsafe {
            _impl_f(__arg_0__, __arg_1__)
        }
    }
}
mod lifetime_and_type {
    #[inline(always)]
    #[allow(clippy::not_unsafe_ptr_arg_deref)]
    fn f<'a, T>(x: &'a T) {
        #[target_feature(enable = "avx2")]
        #[allow(unused_unsafe, non_snake_case)]
        #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
        unsafe fn _impl_f<'a, T>(x: &'a T) {}
        unsafe {
            _impl_f::<T>(x)
        }
    }
}
mod lifetimes_only {
    #[inline(always)]
    #[allow(clippy::not_unsafe_ptr_arg_deref)]
    fn f<'a: 'b, 'b>(x: &'a u8) -> &'b u8 {
        #[target_feature(enable = "avx2")]
        #[allow(unused_unsafe, non_snake_case)]
        #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
        unsafe fn _impl_f<'a: 'b, 'b>(x: &'a u8) -> &'b u8 {
            x
        }
        unsafe {
            _impl_f(x)
        }
    }
}
mod const_param {
    #[inline(always)]
    #[allow(clippy::not_unsafe_ptr_arg_deref)]
    fn f<const N: usize, T>(x: [T; N]) {
        #[target_feature(enable = "avx2")]
        #[allow(unused_unsafe, non_snake_case)]
        #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
        unsafe fn _impl_f<const N: usize, T>(x: [T; N]) {}
        unsafe {
            _impl_f::<N, T>(x)
        }
    }
}
mod raw_name {
    #[inline(always)]
    fn r#match() {
        #[target_feature(enable = "avx2")]
        #[allow(unused_unsafe, non_snake_case)]
        #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
        unsafe fn _impl_match() {}
        unsafe {
            _impl_match()
        }
    }
}
mod test_gate {
    #[inline(always)]
    #[cfg(target_feature = "avx2")]
    #[test]
    fn t() {
        #[target_feature(enable = "avx2")]
        #[allow(unused_unsafe, non_snake_case)]
        #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
        unsafe fn _impl_t() {}
        unsafe {
            _impl_t()
        }
    }
}
mod test_repeated {
    #[inline(always)]
    #[cfg(target_feature = "avx2")]
    #[test]
    #[test]
    fn t() {
        #[target_feature(enable = "avx2")]
        #[inline]
        #[allow(unused_unsafe, non_snake_case)]
        #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
        unsafe fn _impl_t() {}
        unsafe {
            _impl_t()
        }
    }
}
mod wrapper_attr_order {
    #[inline(always)]
    #[doc = " Doc."]
    #[allow(dead_code)]
    #[deny(warnings)]
    #[cfg(feature = "x")]
    #[rustfmt::skip]
    #[::rustfmt::skip]
    pub fn f() {
        #[target_feature(enable = "avx2")]
        #[inline]
        #[allow(unused_unsafe, non_snake_case)]
        #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
        unsafe fn _impl_f() {}
        unsafe {
            _impl_f()
        }
    }
}
mod caller_visible {
    #[inline(always)]
    #[must_use]
    #[deprecated]
    #[doc(hidden)]
    #[warn(unused)]
    #[expect(dead_code)]
    #[cold]
    #[clippy::msrv = "1.63"]
    fn f() -> u8 {
        #[target_feature(enable = "avx2")]
        #[cold]
        #[allow(unused_unsafe, non_snake_case)]
        #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
        unsafe fn _impl_f() -> u8 {
            0
        }
        unsafe {
            _impl_f()
        }
    }
    #[inline(always)]
    #[must_use = "why"]
    #[deprecated(note = "x")]
    #[doc(alias = "gg")]
    fn g() -> u8 {
        #[target_feature(enable = "avx2")]
        #[allow(unused_unsafe, non_snake_case)]
        #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
        unsafe fn _impl_g() -> u8 {
            0
        }
        unsafe {
            _impl_g()
        }
    }
    #[inline(always)]
    #[deprecated = "y"]
    fn h() {
        #[target_feature(enable = "avx2")]
        #[allow(unused_unsafe, non_snake_case)]
        #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
        unsafe fn _impl_h() {}
        unsafe {
            _impl_h()
        }
    }
}
mod should_panic {
    #[inline(always)]
    #[cfg(target_feature = "avx2")]
    #[test]
    #[should_panic]
    #[should_panic(expected = "x")]
    fn t() {
        #[target_feature(enable = "avx2")]
        #[allow(unused_unsafe, non_snake_case)]
        #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
        unsafe fn _impl_t() {}
        unsafe {
            _impl_t()
        }
    }
}
#[rustfmt::skip]
mod cfg_attr_split {
    #[inline(always)]
    #[cfg_attr(unix, cold)]
    #[cfg_attr(unix, must_use)]
    #[cfg_attr(a, cfg_attr(b, doc(hidden)))]
    fn f() {
        #[target_feature(enable = "avx2")]
        #[cfg_attr(unix, cold)]
        #[cfg_attr(unix, inline)]
        #[cfg_attr(a, cfg_attr(b, inline))]
        #[allow(unused_unsafe, non_snake_case)]
        #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
        unsafe fn _impl_f() {}
        unsafe {
            _impl_f()
        }
    }
}
mod inner_attrs {
    #[inline(always)]
    fn f() -> u8 {
        #[target_feature(enable = "avx2")]
        #[allow(unused_unsafe, non_snake_case)]
        #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
        unsafe fn _impl_f() -> u8 {
            #![allow(unused)]
            #![inline]
            1
        }
        unsafe {
            _impl_f()
        }
    }
}
