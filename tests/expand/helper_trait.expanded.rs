#![allow(dead_code, unused_variables, non_camel_case_types, non_snake_case)]
mod self_paths_of_a_trait_impl {
    pub trait Tr {
        type X;
        const N: usize;
        fn f<U: Into<Self::X>>(x: <Self as Tr>::X, y: Vec<(Self,) >) -> [u8; 4] where U: Copy, Self: Sized;
    }
    pub struct S;
    impl Tr for S {
        #[inline(always)]
        #[allow(clippy::not_unsafe_ptr_arg_deref)]
        fn f<U: Into<Self::X>>(x: <Self as Tr>::X, y: Vec<(Self,) >) -> [u8; Self::N] where U: Copy, {
            #[allow(non_camel_case_types)]
            trait __Impl_f__: Tr {
                #[allow(non_snake_case)]
                #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::ptr_arg, clippy::mut_from_ref, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
                unsafe fn _impl_f<U: Into<Self::X>>(x: <S as Tr>::X, y: Vec<(S,) >) -> [u8; <S>::N] where U: Copy,;
            }
            impl __Impl_f__ for S {
                #[target_feature(enable = "avx2")]
                #[allow(unused_unsafe, non_snake_case)]
                unsafe fn _impl_f<U: Into<Self::X>>(x: <Self as Tr>::X, y: Vec<(Self,) >) -> [u8; Self::N] where U: Copy, {
                    [0; Self::N]
                }
            }
            unsafe {
                <Self as __Impl_f__>::_impl_f::<U>(x, y)
            }
        }
        type X = u8;
        const N: usize = 4;
    }
}
mod self_path_of_a_supertrait_item {
    pub trait Base {
        type Y;
    }
    pub trait Tr: Base {
        fn f(y: Self::Y);
    }
    pub struct S;
    impl Base for S {
        type Y = u8;
    }
    impl Tr for S {
        #[inline(always)]
        #[allow(clippy::not_unsafe_ptr_arg_deref)]
        fn f(y: Self::Y) {
            #[allow(non_camel_case_types)]
            trait __Impl_f__: Tr {
                #[allow(non_snake_case)]
                #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::ptr_arg, clippy::mut_from_ref, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
                unsafe fn _impl_f(y: Self::Y);
            }
            impl __Impl_f__ for S {
                #[target_feature(enable = "avx2")]
                #[allow(unused_unsafe, non_snake_case)]
                unsafe fn _impl_f(y: Self::Y) {}
            }
            unsafe {
                <Self as __Impl_f__>::_impl_f(y)
            }
        }
    }
}
mod elided_header_lifetime {
    pub trait Drain {
        type Iter;
        fn drain(self) -> Self::Iter;
    }
    pub struct Guard<'g>(&'g u8);
    impl<'a> Drain for &'a mut Guard<'_> {
        #[inline(always)]
        fn drain(self) -> Self::Iter {
            #[allow(non_camel_case_types)]
            trait __Impl_drain__<'a, '__elided_0>: Drain where '__elided_0: 'a, {
                #[allow(non_snake_case)]
                #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::ptr_arg, clippy::mut_from_ref, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
                unsafe fn _impl_drain(self, _: ::core::marker::PhantomData<fn() -> &'a mut Guard<'__elided_0>>) -> Self::Iter;
            }
            impl<'a, '__elided_0> __Impl_drain__<'a, '__elided_0> for &'a mut Guard<'__elided_0> where '__elided_0: 'a, {
                #[target_feature(enable = "avx2")]
                #[allow(unused_unsafe, non_snake_case)]
                unsafe fn _impl_drain(self, _: ::core::marker::PhantomData<fn() -> &'a mut Guard<'__elided_0>>) -> Self::Iter {}
            }
            unsafe {
                <Self as __Impl_drain__<'a, '_>>::_impl_drain(self,::core::marker::PhantomData)
            }
        }
        type Iter = ();
    }
}
mod self_path_gives_a_supertrait {
    pub trait Extend<A> {
        type item: F;
        fn extend(&mut self);
    }
    pub trait F {
        fn f();
    }
    impl F for() {
        fn f() {}
    }
    pub struct V<T>(T);
    impl<'a, T> Extend<&'a T> for V<T> where T: Copy, {
        #[inline(always)]
        fn extend(&mut self) {
            #[allow(non_camel_case_types)]
            trait __Impl_extend__<'a, T, __Arg0>: Extend<__Arg0> where T: 'a, {
                #[allow(non_snake_case)]
                #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::ptr_arg, clippy::mut_from_ref, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
                unsafe fn _impl_extend(&mut self, _: ::core::marker::PhantomData<(fn() -> V<T>, fn() -> &'a T) >) where T: Copy;
            }
            impl<'a, T> __Impl_extend__<'a, T, &'a T> for V<T> where T: Copy, T: 'a, {
                #[target_feature(enable = "avx2")]
                #[allow(unused_unsafe, non_snake_case)]
                unsafe fn _impl_extend(&mut self, _: ::core::marker::PhantomData<(fn() -> V<T>, fn() -> &'a T) >) {
                    Self::item::f()
                }
            }
            unsafe {
                <Self as __Impl_extend__<'a, T, _>>::_impl_extend(self,::core::marker::PhantomData)
            }
        }
        type item = ();
    }
}
mod self_call_is_a_value {
    pub trait Extend<A> {
        fn extend(&mut self);
        fn New();
    }
    pub struct V<T>(T);
    impl<'a, T> Extend<&'a T> for V<T> where T: Copy, {
        #[inline(always)]
        fn extend(&mut self) {
            #[allow(non_camel_case_types)]
            trait __Impl_extend__<'a, T> where T: 'a, {
                #[allow(non_snake_case)]
                #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::ptr_arg, clippy::mut_from_ref, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
                unsafe fn _impl_extend(&mut self, _: ::core::marker::PhantomData<(fn() -> V<T>, fn() -> &'a T) >) where T: Copy;
            }
            impl<'a, T> __Impl_extend__<'a, T> for V<T> where T: Copy, T: 'a, {
                #[target_feature(enable = "avx2")]
                #[allow(unused_unsafe, non_snake_case)]
                unsafe fn _impl_extend(&mut self, _: ::core::marker::PhantomData<(fn() -> V<T>, fn() -> &'a T) >) {
                    Self::New()
                }
            }
            unsafe {
                <Self as __Impl_extend__<'a, T>>::_impl_extend(self,::core::marker::PhantomData)
            }
        }
        #[inline(always)]
        fn New() {
            #[allow(non_camel_case_types)]
            trait __Impl_New__<'a, T> where T: 'a, {
                #[allow(non_snake_case)]
                #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::ptr_arg, clippy::mut_from_ref, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
                unsafe fn _impl_New(_: ::core::marker::PhantomData<(fn() -> V<T>, fn() -> &'a T) >) where T: Copy;
            }
            impl<'a, T> __Impl_New__<'a, T> for V<T> where T: Copy, T: 'a, {
                #[target_feature(enable = "avx2")]
                #[allow(unused_unsafe, non_snake_case)]
                unsafe fn _impl_New(_: ::core::marker::PhantomData<(fn() -> V<T>, fn() -> &'a T) >) {}
            }
            unsafe {
                <Self as __Impl_New__<'a, T>>::_impl_New(::core::marker::PhantomData)
            }
        }
    }
}
mod which_arguments_become_parameters {
    pub struct Cow<'a, B: ? Sized>(&'a B);
    pub mod m {
        pub trait Tr<'a, A, const N: usize, const M: usize, B> {
            type ID;
            fn f() -> Self::ID;
        }
    }
    pub struct V<T>(T);
    impl<'a, T, const N: usize> m::Tr<'a, (u8, Cow<'a, [T; N] >), N, {
        N
    }
    , u8> for V<T> {
        #[inline(always)]
        fn f() -> Self::ID {
            #[allow(unused_imports)]
            use m::Tr as _;
            #[allow(non_camel_case_types)]
            trait __Impl_f__<'a, T, const N: usize, __Arg0>: m::Tr<'a, __Arg0, N, {
                N
            }
            , u8> {
                #[allow(non_snake_case)]
                #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::ptr_arg, clippy::mut_from_ref, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
                unsafe fn _impl_f(_: ::core::marker::PhantomData<(fn() -> V<T>, fn() -> (u8, Cow<'a, [T; N] >)) >) -> Self::ID;
            }
            impl<'a, T, const N: usize> __Impl_f__<'a, T, N, (u8, Cow<'a, [T; N] >) > for V<T> {
                #[target_feature(enable = "avx2")]
                #[allow(unused_unsafe, non_snake_case)]
                unsafe fn _impl_f(_: ::core::marker::PhantomData<(fn() -> V<T>, fn() -> (u8, Cow<'a, [T; N] >)) >) -> Self::ID {}
            }
            unsafe {
                <Self as __Impl_f__<'a, T, N, _>>::_impl_f(::core::marker::PhantomData)
            }
        }
        type ID = ();
    }
}
mod nested_reference_argument {
    pub trait Extend<A> {
        fn extend(&mut self);
    }
    pub struct M<K>(K);
    impl<'a, K> Extend<(&'a K, u8) > for M<K> {
        #[inline(always)]
        fn extend(&mut self) {
            #[allow(non_camel_case_types)]
            trait __Impl_extend__<'a, K> where K: 'a, {
                #[allow(non_snake_case)]
                #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::ptr_arg, clippy::mut_from_ref, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
                unsafe fn _impl_extend(&mut self, _: ::core::marker::PhantomData<(fn() -> M<K>, fn() -> (&'a K, u8)) >);
            }
            impl<'a, K> __Impl_extend__<'a, K> for M<K> where K: 'a, {
                #[target_feature(enable = "avx2")]
                #[allow(unused_unsafe, non_snake_case)]
                unsafe fn _impl_extend(&mut self, _: ::core::marker::PhantomData<(fn() -> M<K>, fn() -> (&'a K, u8)) >) {}
            }
            unsafe {
                <Self as __Impl_extend__<'a, K>>::_impl_extend(self,::core::marker::PhantomData)
            }
        }
    }
}
mod lifetime_bounding_nothing {
    pub trait Tr<A> {
        type Out;
        fn f() -> Self::Out;
    }
    pub struct L;
    impl<'a> Tr<&'a [u8] > for L {
        #[inline(always)]
        fn f() -> Self::Out {
            #[allow(non_camel_case_types)]
            trait __Impl_f__<'a>: Tr<&'a [u8] > {
                #[allow(non_snake_case)]
                #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::ptr_arg, clippy::mut_from_ref, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
                unsafe fn _impl_f() -> Self::Out;
            }
            impl<'a> __Impl_f__<'a> for L {
                #[target_feature(enable = "avx2")]
                #[allow(unused_unsafe, non_snake_case)]
                unsafe fn _impl_f() -> Self::Out {}
            }
            unsafe {
                <Self as __Impl_f__<'a>>::_impl_f()
            }
        }
        type Out = ();
    }
}
mod reference_outlives_parts {
    pub trait Tr {
        fn f();
    }
    pub struct Row<'r, T>(&'r T);
    impl<'a, T: Iterator> Tr for(&'a Row<'_, T>, &'a T::Item, &'a dyn Fn(T)) {
        #[inline(always)]
        fn f() {
            #[allow(non_camel_case_types)]
            trait __Impl_f__<'a, '__elided_0, T> where '__elided_0: 'a, T: 'a, {
                #[allow(non_snake_case)]
                #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::ptr_arg, clippy::mut_from_ref, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
                unsafe fn _impl_f(_: ::core::marker::PhantomData<fn() -> (&'a Row<'__elided_0, T>, &'a T::Item, &'a dyn Fn(T)) >) where T: Iterator;
            }
            impl<'a, '__elided_0, T: Iterator> __Impl_f__<'a, '__elided_0, T> for(&'a Row<'__elided_0, T>, &'a T::Item, &'a dyn Fn(T)) where '__elided_0: 'a, T: 'a, {
                #[target_feature(enable = "avx2")]
                #[allow(unused_unsafe, non_snake_case)]
                unsafe fn _impl_f(_: ::core::marker::PhantomData<fn() -> (&'a Row<'__elided_0, T>, &'a T::Item, &'a dyn Fn(T)) >) {}
            }
            unsafe {
                <Self as __Impl_f__<'a, '_, T>>::_impl_f(::core::marker::PhantomData)
            }
        }
    }
}
mod unsized_argument {
    pub trait Tr<A: ? Sized> {
        type Out;
        fn f() -> Self::Out;
    }
    pub struct L;
    impl<'a, T> Tr<[&'a T] > for L {
        #[inline(always)]
        fn f() -> Self::Out {
            #[allow(non_camel_case_types)]
            trait __Impl_f__<'a, T, __Arg0: ? Sized>: Tr<__Arg0> where T: 'a, {
                #[allow(non_snake_case)]
                #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::ptr_arg, clippy::mut_from_ref, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
                unsafe fn _impl_f(_: ::core::marker::PhantomData<(fn() -> L, fn() -> [&'a T]) >) -> Self::Out;
            }
            impl<'a, T> __Impl_f__<'a, T, [&'a T] > for L where T: 'a, {
                #[target_feature(enable = "avx2")]
                #[allow(unused_unsafe, non_snake_case)]
                unsafe fn _impl_f(_: ::core::marker::PhantomData<(fn() -> L, fn() -> [&'a T]) >) -> Self::Out {}
            }
            unsafe {
                <Self as __Impl_f__<'a, T, _>>::_impl_f(::core::marker::PhantomData)
            }
        }
        type Out = ();
    }
}
mod maybe_unsized_self {
    pub trait Add {
        type Output;
        fn f(&self) -> Self::Output;
    }
    impl<T: ? Sized> Add for T {
        #[inline(always)]
        fn f(&self) -> Self::Output {
            #[allow(non_camel_case_types)]
            trait __Impl_f__<T: ? Sized>: Add {
                #[allow(non_snake_case)]
                #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::ptr_arg, clippy::mut_from_ref, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
                unsafe fn _impl_f(&self) -> Self::Output;
            }
            impl<T: ? Sized> __Impl_f__<T> for T {
                #[target_feature(enable = "avx2")]
                #[allow(unused_unsafe, non_snake_case)]
                unsafe fn _impl_f(&self) -> Self::Output {}
            }
            unsafe {
                <Self as __Impl_f__<T>>::_impl_f(self)
            }
        }
        type Output = ();
    }
}
mod drop_impl {
    pub struct D;
    impl Drop for D {
        #[inline(always)]
        fn drop(&mut self) {
            #[allow(non_camel_case_types)]
            trait __Impl_drop__ {
                #[allow(non_snake_case)]
                #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::ptr_arg, clippy::mut_from_ref, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
                unsafe fn _impl_drop(&mut self);
            }
            impl __Impl_drop__ for D {
                #[target_feature(enable = "avx2")]
                #[allow(unused_unsafe, non_snake_case)]
                unsafe fn _impl_drop(&mut self) {}
            }
            unsafe {
                <Self as __Impl_drop__>::_impl_drop(self)
            }
        }
    }
}
mod trait_object_self {
    pub trait Tr {}
    impl dyn Tr {
        #[inline(always)]
        #[allow(clippy::not_unsafe_ptr_arg_deref)]
        fn of(b: &Self, c: Box<Self>) -> [u8; Self::N] {
            #[allow(non_camel_case_types)]
            trait __Impl_of__ {
                #[allow(non_snake_case)]
                #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::ptr_arg, clippy::mut_from_ref, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
                unsafe fn _impl_of(b: &Self, c: Box<Self>) -> [u8; <dyn Tr>::N];
            }
            impl __Impl_of__ for dyn Tr {
                #[target_feature(enable = "avx2")]
                #[allow(unused_unsafe, non_snake_case)]
                unsafe fn _impl_of(b: &Self, c: Box<Self>) -> [u8; Self::N] {
                    [0; Self::N]
                }
            }
            unsafe {
                <Self as __Impl_of__>::_impl_of(b, c)
            }
        }
        const N: usize = 4;
    }
}
mod impl_trait_result {
    pub struct Graph<N>(Vec<N>);
    impl<N> Graph<N> {
        #[inline(always)]
        fn weights(&self) -> impl Iterator<Item = &N> {
            macro_rules! __tfwrap_edition {
                ($ e: expr, {$ ($ a: tt) *}, {$ ($ b: tt) *}) => {
                    $ ($ a) *
                }
                ;
                (_, {$ ($ a: tt) *}, {$ ($ b: tt) *}) => {
                    $ ($ b) *
                }
                ;
            }
            __tfwrap_edition!(_, {#[allow(non_camel_case_types)] trait __Impl_weights__<N> {#[allow(non_snake_case, mismatched_lifetime_syntaxes)] #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::ptr_arg, clippy::mut_from_ref, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)] unsafe fn _impl_weights<'__self>(&'__self self, _: ::core::marker::PhantomData<fn() -> &'__self Graph<N>>) -> impl Iterator<Item = &N>;} impl<N> __Impl_weights__<N> for Graph<N> {#[target_feature(enable = "avx2")] #[allow(unused_unsafe, non_snake_case, mismatched_lifetime_syntaxes)] unsafe fn _impl_weights<'__self>(&'__self self, _: ::core::marker::PhantomData<fn() -> &'__self Graph<N>>) -> impl Iterator<Item = &N> {self.0.iter()}}}, {#[allow(non_camel_case_types)] trait __Impl_weights__<N> {#[allow(non_snake_case, mismatched_lifetime_syntaxes)] #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::ptr_arg, clippy::mut_from_ref, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)] unsafe fn _impl_weights<'__self>(&'__self self, _: ::core::marker::PhantomData<fn() -> &'__self Graph<N>>) -> impl Iterator<Item = &N> + use<'_, Self, N>;} impl<N> __Impl_weights__<N> for Graph<N> {#[target_feature(enable = "avx2")] #[allow(unused_unsafe, non_snake_case, mismatched_lifetime_syntaxes)] unsafe fn _impl_weights<'__self>(&'__self self, _: ::core::marker::PhantomData<fn() -> &'__self Graph<N>>) -> impl Iterator<Item = &N> + use<'_, N> {self.0.iter()}}});
            unsafe {
                <Self as __Impl_weights__<N>>::_impl_weights(self,::core::marker::PhantomData)
            }
        }
    }
}
mod bounds_move_to_the_method {
    use core::marker::PhantomData;
    pub trait Map<'a, K> {}
    pub struct Iter<'a, K, M>(PhantomData<(&'a K, M) >);
    impl<'a, K, M: Map<'a, K>> Iter<'a, K, M> {
        #[inline(always)]
        fn f() {
            #[allow(non_camel_case_types)]
            trait __Impl_f__<'a, K, M> {
                #[allow(non_snake_case)]
                #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::ptr_arg, clippy::mut_from_ref, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
                unsafe fn _impl_f(_: ::core::marker::PhantomData<fn() -> Iter<'a, K, M>>) where M: Map<'a, K>;
            }
            impl<'a, K, M: Map<'a, K>> __Impl_f__<'a, K, M> for Iter<'a, K, M> {
                #[target_feature(enable = "avx2")]
                #[allow(unused_unsafe, non_snake_case)]
                unsafe fn _impl_f(_: ::core::marker::PhantomData<fn() -> Iter<'a, K, M>>) {}
            }
            unsafe {
                <Self as __Impl_f__<'a, K, M>>::_impl_f(::core::marker::PhantomData)
            }
        }
    }
}
mod relaxations_stay {
    use core::marker::PhantomData;
    pub trait Tr<'a> {}
    pub struct S<'a, 'c, T: ? Sized, U: ? Sized>(PhantomData<(&'a (), &'c (), * const T, * const U) >);
    impl<'a, 'c: 'a, T: ? Sized + Clone, U> S<'a, 'c, T, U> where U: ? Sized + Tr<'a>, 'a: 'static, for<'b> &'b U: Tr<'b>, {
        #[inline(always)]
        fn f() where T: Copy, {
            #[allow(non_camel_case_types)]
            trait __Impl_f__<'a, 'c: 'a, T: ? Sized, U> where U: ? Sized, 'a: 'static, {
                #[allow(non_snake_case)]
                #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::ptr_arg, clippy::mut_from_ref, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
                unsafe fn _impl_f(_: ::core::marker::PhantomData<fn() -> S<'a, 'c, T, U>>) where T: Copy, T: Clone, U: Tr<'a>, for<'b> &'b U: Tr<'b>;
            }
            impl<'a, 'c: 'a, T: ? Sized + Clone, U> __Impl_f__<'a, 'c, T, U> for S<'a, 'c, T, U> where U: ? Sized + Tr<'a>, 'a: 'static, for<'b> &'b U: Tr<'b>, {
                #[target_feature(enable = "avx2")]
                #[allow(unused_unsafe, non_snake_case)]
                unsafe fn _impl_f(_: ::core::marker::PhantomData<fn() -> S<'a, 'c, T, U>>) where T: Copy, {}
            }
            unsafe {
                <Self as __Impl_f__<'a, 'c, T, U>>::_impl_f(::core::marker::PhantomData)
            }
        }
    }
}
mod reference_predicate_and_const {
    pub trait Tr<'a> {}
    pub trait Tr2 {
        fn f();
    }
    impl<'a, T: Tr<'a>, const N: usize> Tr2 for &'a [T; N] {
        #[inline(always)]
        fn f() {
            #[allow(non_camel_case_types)]
            trait __Impl_f__<'a, T, const N: usize> where T: 'a, {
                #[allow(non_snake_case)]
                #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::ptr_arg, clippy::mut_from_ref, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
                unsafe fn _impl_f(_: ::core::marker::PhantomData<fn() -> &'a [T; N] >) where T: Tr<'a>;
            }
            impl<'a, T: Tr<'a>, const N: usize> __Impl_f__<'a, T, N> for &'a [T; N] where T: 'a, {
                #[target_feature(enable = "avx2")]
                #[allow(unused_unsafe, non_snake_case)]
                unsafe fn _impl_f(_: ::core::marker::PhantomData<fn() -> &'a [T; N] >) {}
            }
            unsafe {
                <Self as __Impl_f__<'a, T, N>>::_impl_f(::core::marker::PhantomData)
            }
        }
    }
}
mod supertrait_arguments_keep_bounds {
    use core::marker::PhantomData;
    pub trait Tr<X = () > {
        type Out;
    }
    pub trait Src<'a> {
        type Item;
    }
    pub trait Pick<T> {
        type Out;
        fn f() -> Self::Out;
    }
    pub struct H<'a, T, U, I>(PhantomData<(&'a T, &'a U, I) >);
    impl<'a, T: Clone + 'a + Tr<U>, U: Copy + 'a, I: Src<'a>> Pick<T> for H<'a, T, U, I> where I::Item: Copy, T::Out: Tr, for<'b> &'b T: Into<U>, {
        #[inline(always)]
        fn f() -> Self::Out {
            #[allow(non_camel_case_types)]
            trait __Impl_f__<'a, T: Clone + Tr<U>, U: Copy, I>: Pick<T> where T::Out: Tr, for<'b> &'b T: Into<U>, {
                #[allow(non_snake_case)]
                #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::ptr_arg, clippy::mut_from_ref, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
                unsafe fn _impl_f(_: ::core::marker::PhantomData<fn() -> H<'a, T, U, I>>) -> Self::Out where T: 'a, U: 'a, I: Src<'a>, I::Item: Copy;
            }
            impl<'a, T: Clone + 'a + Tr<U>, U: Copy + 'a, I: Src<'a>> __Impl_f__<'a, T, U, I> for H<'a, T, U, I> where I::Item: Copy, T::Out: Tr, for<'b> &'b T: Into<U>, {
                #[target_feature(enable = "avx2")]
                #[allow(unused_unsafe, non_snake_case)]
                unsafe fn _impl_f(_: ::core::marker::PhantomData<fn() -> H<'a, T, U, I>>) -> Self::Out {}
            }
            unsafe {
                <Self as __Impl_f__<'a, T, U, I>>::_impl_f(::core::marker::PhantomData)
            }
        }
        type Out = ();
    }
}
mod lifetime_arguments_keep_bounds {
    use core::marker::PhantomData;
    pub trait Tr<'a> {}
    pub trait Pick<'a, T> {
        type Out;
        fn f() -> Self::Out;
    }
    pub struct H<'a, T, U>(PhantomData<(&'a T, U) >);
    impl<'a, T: Tr<'a>, U: Clone> Pick<'a, T> for H<'a, T, U> where U: Copy, {
        #[inline(always)]
        fn f() -> Self::Out {
            #[allow(non_camel_case_types)]
            trait __Impl_f__<'a, T: Tr<'a>, U>: Pick<'a, T> {
                #[allow(non_snake_case)]
                #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::ptr_arg, clippy::mut_from_ref, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
                unsafe fn _impl_f(_: ::core::marker::PhantomData<fn() -> H<'a, T, U>>) -> Self::Out where U: Clone, U: Copy;
            }
            impl<'a, T: Tr<'a>, U: Clone> __Impl_f__<'a, T, U> for H<'a, T, U> where U: Copy, {
                #[target_feature(enable = "avx2")]
                #[allow(unused_unsafe, non_snake_case)]
                unsafe fn _impl_f(_: ::core::marker::PhantomData<fn() -> H<'a, T, U>>) -> Self::Out {}
            }
            unsafe {
                <Self as __Impl_f__<'a, T, U>>::_impl_f(::core::marker::PhantomData)
            }
        }
        type Out = ();
    }
}
mod no_supertrait_every_bound_goes {
    use core::marker::PhantomData;
    pub trait Pick<T> {
        fn f();
    }
    pub struct H<'a, T>(PhantomData<&'a T>);
    impl<'a, T: Clone + 'a> Pick<T> for H<'a, T> where T: Default, {
        #[inline(always)]
        fn f() {
            #[allow(non_camel_case_types)]
            trait __Impl_f__<'a, T> {
                #[allow(non_snake_case)]
                #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::ptr_arg, clippy::mut_from_ref, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
                unsafe fn _impl_f(_: ::core::marker::PhantomData<fn() -> H<'a, T>>) where T: Clone + 'a, T: Default;
            }
            impl<'a, T: Clone + 'a> __Impl_f__<'a, T> for H<'a, T> where T: Default, {
                #[target_feature(enable = "avx2")]
                #[allow(unused_unsafe, non_snake_case)]
                unsafe fn _impl_f(_: ::core::marker::PhantomData<fn() -> H<'a, T>>) {}
            }
            unsafe {
                <Self as __Impl_f__<'a, T>>::_impl_f(::core::marker::PhantomData)
            }
        }
    }
}
