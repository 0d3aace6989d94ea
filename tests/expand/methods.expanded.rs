#![allow(dead_code, unused_variables, unused_mut, improper_ctypes_definitions)]
mod trait_impl {
    pub struct S<T>(T);
    impl<T: Clone> core::ops::Add for S<T> {
        type Output = S<T>;
        #[inline(always)]
        #[allow(clippy::not_unsafe_ptr_arg_deref)]
        fn add(self, rhs: S<T>) -> S<T> {
            #[allow(unused_imports)]
            use core::ops::Add as _;
            #[allow(non_camel_case_types)]
            trait __Impl_add__<T> {
                #[allow(non_snake_case)]
                #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::ptr_arg, clippy::mut_from_ref, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
                unsafe fn _impl_add(self, rhs: S<T>) -> S<T> where T: Clone;
            }
            impl<T: Clone> __Impl_add__<T> for S<T> {
                #[target_feature(enable = "avx2")]
                #[allow(unused_unsafe, non_snake_case)]
                unsafe fn _impl_add(self, rhs: S<T>) -> S<T> {
                    rhs
                }
            }
            unsafe {
                <Self as __Impl_add__<T>>::_impl_add(self, rhs)
            }
        }
    }
}
mod returns_self {
    pub struct S;
    impl S {
        #[inline(always)]
        pub fn new() -> Self {
            #[allow(non_camel_case_types)]
            trait __Impl_new__ {
                #[allow(non_snake_case)]
                #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::ptr_arg, clippy::mut_from_ref, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
                unsafe fn _impl_new() -> S;
            }
            impl __Impl_new__ for S {
                #[target_feature(enable = "avx2")]
                #[allow(unused_unsafe, non_snake_case)]
                unsafe fn _impl_new() -> Self {
                    S
                }
            }
            unsafe {
                <Self as __Impl_new__>::_impl_new()
            }
        }
    }
}
mod shared_receiver {
    pub struct S;
    impl S {
        #[inline(always)]
        fn f(&self) {
            #[allow(non_camel_case_types)]
            trait __Impl_f__ {
                #[allow(non_snake_case)]
                #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::ptr_arg, clippy::mut_from_ref, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
                unsafe fn _impl_f(&self);
            }
            impl __Impl_f__ for S {
                #[target_feature(enable = "avx2")]
                #[allow(unused_unsafe, non_snake_case)]
                unsafe fn _impl_f(&self) {}
            }
            unsafe {
                <Self as __Impl_f__>::_impl_f(self)
            }
        }
    }
}
mod method_generics {
    pub struct S;
    impl S {
        #[inline(always)]
        #[allow(clippy::not_unsafe_ptr_arg_deref)]
        fn get<U: Into<u32>>(&self, u: U) {
            #[allow(non_camel_case_types)]
            trait __Impl_get__ {
                #[allow(non_snake_case)]
                #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::ptr_arg, clippy::mut_from_ref, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
                unsafe fn _impl_get<U: Into<u32>>(&self, u: U);
            }
            impl __Impl_get__ for S {
                #[target_feature(enable = "avx2")]
                #[allow(unused_unsafe, non_snake_case)]
                unsafe fn _impl_get<U: Into<u32>>(&self, u: U) {}
            }
            unsafe {
                <Self as __Impl_get__>::_impl_get::<U>(self, u)
            }
        }
    }
}
mod impl_lifetime {
    pub struct S<'a>(&'a u8);
    impl<'a> S<'a> {
        #[inline(always)]
        #[allow(clippy::not_unsafe_ptr_arg_deref)]
        fn f<'b>(&'b self, x: &'a u8) {
            #[allow(non_camel_case_types)]
            trait __Impl_f__<'a> {
                #[allow(non_snake_case)]
                #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::ptr_arg, clippy::mut_from_ref, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
                unsafe fn _impl_f<'b>(&'b self, x: &'a u8, _: ::core::marker::PhantomData<fn() -> &'b S<'a>>);
            }
            impl<'a> __Impl_f__<'a> for S<'a> {
                #[target_feature(enable = "avx2")]
                #[allow(unused_unsafe, non_snake_case)]
                unsafe fn _impl_f<'b>(&'b self, x: &'a u8, _: ::core::marker::PhantomData<fn() -> &'b S<'a>>) {}
            }
            unsafe {
                <Self as __Impl_f__<'a>>::_impl_f(self, x,::core::marker::PhantomData)
            }
        }
    }
}
mod where_clauses {
    pub struct S<T>(T);
    impl<T> S<T> where T: Copy, {
        #[inline(always)]
        fn f(&self) where T: Clone, {
            #[allow(non_camel_case_types)]
            trait __Impl_f__<T> {
                #[allow(non_snake_case)]
                #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::ptr_arg, clippy::mut_from_ref, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
                unsafe fn _impl_f(&self) where T: Clone, T: Copy;
            }
            impl<T> __Impl_f__<T> for S<T> where T: Copy, {
                #[target_feature(enable = "avx2")]
                #[allow(unused_unsafe, non_snake_case)]
                unsafe fn _impl_f(&self) where T: Clone, {}
            }
            unsafe {
                <Self as __Impl_f__<T>>::_impl_f(self)
            }
        }
    }
}
mod mut_receiver_wildcard {
    pub struct S;
    impl S {
        #[inline(always)]
        #[allow(clippy::not_unsafe_ptr_arg_deref)]
        fn f(&mut self, __arg_1__: u8) {
            #[allow(non_camel_case_types)]
            trait __Impl_f__ {
                #[allow(non_snake_case)]
                #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::ptr_arg, clippy::mut_from_ref, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
                unsafe fn _impl_f(&mut self, __arg_1__: u8);
            }
            impl __Impl_f__ for S {
                #[target_feature(enable = "avx2")]
                #[allow(unused_unsafe, non_snake_case)]
                unsafe fn _impl_f(&mut self, _: u8) {}
            }
            unsafe {
                <Self as __Impl_f__>::_impl_f(self, __arg_1__)
            }
        }
    }
}
mod mut_self_by_value {
    pub struct S;
    impl S {
        #[inline(always)]
        #[allow(clippy::not_unsafe_ptr_arg_deref)]
        fn f(self, x: u8) {
            #[allow(non_camel_case_types)]
            trait __Impl_f__ {
                #[allow(non_snake_case)]
                #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::ptr_arg, clippy::mut_from_ref, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
                unsafe fn _impl_f(self, x: u8);
            }
            impl __Impl_f__ for S {
                #[target_feature(enable = "avx2")]
                #[allow(unused_unsafe, non_snake_case)]
                unsafe fn _impl_f(mut self, mut x: u8) {}
            }
            unsafe {
                <Self as __Impl_f__>::_impl_f(self, x)
            }
        }
    }
}
mod method_attrs {
    pub struct S;
    impl S {
        #[inline(always)]
        #[doc = " D"]
        fn f() {
            #[allow(non_camel_case_types)]
            trait __Impl_f__ {
                #[allow(non_snake_case)]
                #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::ptr_arg, clippy::mut_from_ref, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
                unsafe fn _impl_f();
            }
            impl __Impl_f__ for S {
                #[target_feature(enable = "avx2")]
                #[inline]
                #[allow(unused_unsafe, non_snake_case)]
                unsafe fn _impl_f() {}
            }
            unsafe {
                <Self as __Impl_f__>::_impl_f()
            }
        }
    }
}
mod raw_method_name {
    pub struct S;
    impl S {
        #[inline(always)]
        fn r#type() {
            #[allow(non_camel_case_types)]
            trait __Impl_type__ {
                #[allow(non_snake_case)]
                #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::ptr_arg, clippy::mut_from_ref, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
                unsafe fn _impl_type();
            }
            impl __Impl_type__ for S {
                #[target_feature(enable = "avx2")]
                #[allow(unused_unsafe, non_snake_case)]
                unsafe fn _impl_type() {}
            }
            unsafe {
                <Self as __Impl_type__>::_impl_type()
            }
        }
    }
}
mod unsafe_method {
    use std::rc::Rc;
    pub struct S;
    impl S {
        #[target_feature(enable = "avx2")]
        #[allow(unused_unsafe)]
        #[must_use]
        unsafe fn f(self: Rc<Self>) {}
        #[target_feature(enable = "avx2")]
        #[allow(unused_unsafe)]
        unsafe extern "C" fn g(&self, (a, b): (u8, u8)) {}
    }
}
