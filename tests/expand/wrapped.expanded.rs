use core::ops::Add;
#[derive(Clone, Copy)]
pub struct V(pub f32);
#[inline(always)]
#[doc = " Sums the first `n` values."]
#[allow(clippy::not_unsafe_ptr_arg_deref)]
pub fn sum<'a, T: Copy + Default + Add<Output = T>>(xs: &'a [T], __arg_1__: u8) -> T where T: 'a, {
    #[target_feature(enable = "avx2")]
    #[allow(unused_unsafe, non_snake_case)]
    #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
    unsafe fn _impl_sum<'a, T: Copy + Default + Add<Output = T>>(xs: &'a [T], _: u8) -> T where T: 'a, {
        xs.iter().fold(T::default(), | a, &b | a + b)
    }
    unsafe {
        _impl_sum::<T>(xs, __arg_1__)
    }
}
impl Add for V {
    type Output = V;
    #[inline(always)]
    #[allow(clippy::not_unsafe_ptr_arg_deref)]
    fn add(self, rhs: Self) -> Self::Output {
        #[allow(non_camel_case_types)]
        trait __Impl_add__: ::core::marker::Sized + Add {
            #[allow(non_snake_case)]
            #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::ptr_arg, clippy::mut_from_ref, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
            unsafe fn _impl_add(self, rhs: V) -> Self::Output;
        }
        impl __Impl_add__ for V {
            #[target_feature(enable = "avx2")]
            #[allow(unused_unsafe, non_snake_case)]
            unsafe fn _impl_add(self, rhs: Self) -> Self::Output {
                V(self.0 + rhs.0)
            }
        }
        unsafe {
            <Self as __Impl_add__>::_impl_add(self, rhs)
        }
    }
}
pub mod outer {
    #[cfg_attr(all(test, not(target_feature = "sse2")), allow(dead_code, unused_imports, unused_macros))]
    pub mod kernels_sse2 {
        pub const WIDTH: usize = 4;
        #[inline(always)]
        pub fn lanes() -> usize {
            #[target_feature(enable = "sse2")]
            #[allow(unused_unsafe, non_snake_case)]
            #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
            unsafe fn _impl_lanes() -> usize {
                WIDTH
            }
            unsafe {
                _impl_lanes()
            }
        }
        #[target_feature(enable = "sse2")]
        #[allow(unused_unsafe)]
        #[doc = " # Safety"]
        #[doc = " The caller checks the CPU."]
        pub unsafe fn first(xs: &[f32]) -> f32 {
            * xs.get_unchecked(0)
        }
        #[cfg_attr(all(test, not(target_feature = "sse2")), allow(dead_code, unused_imports, unused_macros))]
        #[cfg(test)]
        mod tests {
            use super::*;
            #[inline(always)]
            #[cfg(target_feature = "sse2")]
            #[test]
            fn lanes_are_the_width() {
                #[target_feature(enable = "sse2")]
                #[allow(unused_unsafe, non_snake_case)]
                #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
                unsafe fn _impl_lanes_are_the_width() {
                    assert_eq!(lanes(), WIDTH);
                }
                unsafe {
                    _impl_lanes_are_the_width()
                }
            }
        }
    }
    #[cfg_attr(all(test, not(all(target_feature = "avx2", target_feature = "fma"))), allow(dead_code, unused_imports, unused_macros))]
    pub mod kernels_avx2_fma {
        pub const WIDTH: usize = 8;
        #[inline(always)]
        pub fn lanes() -> usize {
            #[target_feature(enable = "avx2,fma")]
            #[allow(unused_unsafe, non_snake_case)]
            #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
            unsafe fn _impl_lanes() -> usize {
                WIDTH
            }
            unsafe {
                _impl_lanes()
            }
        }
        #[target_feature(enable = "avx2,fma")]
        #[allow(unused_unsafe)]
        #[doc = " # Safety"]
        #[doc = " The caller checks the CPU."]
        pub unsafe fn first(xs: &[f32]) -> f32 {
            * xs.get_unchecked(0)
        }
        #[cfg_attr(all(test, not(all(target_feature = "avx2", target_feature = "fma"))), allow(dead_code, unused_imports, unused_macros))]
        #[cfg(test)]
        mod tests {
            use super::*;
            #[inline(always)]
            #[cfg(all(target_feature = "avx2", target_feature = "fma"))]
            #[test]
            fn lanes_are_the_width() {
                #[target_feature(enable = "avx2,fma")]
                #[allow(unused_unsafe, non_snake_case)]
                #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
                unsafe fn _impl_lanes_are_the_width() {
                    assert_eq!(lanes(), WIDTH);
                }
                unsafe {
                    _impl_lanes_are_the_width()
                }
            }
        }
    }
}
#[doc = " A borrowing view: its implied bounds reach the helper trait, and the"]
#[doc = " `impl Trait` result captures by the crate\'s edition."]
pub struct View<'a, T>(pub &'a [T]);
impl<'a, T> View<'a, T> {
    #[inline(always)]
    #[allow(clippy::not_unsafe_ptr_arg_deref)]
    pub fn map<F, R>(&self, f: F) -> Vec<R> where F: FnMut(&'a T) -> R, {
        #[allow(non_camel_case_types)]
        trait __Impl_map__<'a, T> {
            #[allow(non_snake_case)]
            #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::ptr_arg, clippy::mut_from_ref, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
            unsafe fn _impl_map<F, R>(&self, f: F, _: ::core::marker::PhantomData<fn() -> View<'a, T>>) -> Vec<R> where F: FnMut(&'a T) -> R,;
        }
        impl<'a, T> __Impl_map__<'a, T> for View<'a, T> {
            #[target_feature(enable = "avx2")]
            #[allow(unused_unsafe, non_snake_case)]
            unsafe fn _impl_map<F, R>(&self, f: F, _: ::core::marker::PhantomData<fn() -> View<'a, T>>) -> Vec<R> where F: FnMut(&'a T) -> R, {
                self.0.iter().map(f).collect()
            }
        }
        unsafe {
            <Self as __Impl_map__<'a, T>>::_impl_map::<F, R>(self, f,::core::marker::PhantomData)
        }
    }
    #[inline(always)]
    pub fn items(&self) -> impl Iterator<Item = &'a T> + 'a {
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
        __tfwrap_edition!(_, {#[allow(non_camel_case_types)] trait __Impl_items__<'a, T> {#[allow(non_snake_case, mismatched_lifetime_syntaxes)] #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::ptr_arg, clippy::mut_from_ref, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)] unsafe fn _impl_items<'__self>(&'__self self, _: ::core::marker::PhantomData<fn() -> &'__self View<'a, T>>) -> impl Iterator<Item = &'a T> + 'a;} impl<'a, T> __Impl_items__<'a, T> for View<'a, T> {#[target_feature(enable = "avx2")] #[allow(unused_unsafe, non_snake_case, mismatched_lifetime_syntaxes)] unsafe fn _impl_items<'__self>(&'__self self, _: ::core::marker::PhantomData<fn() -> &'__self View<'a, T>>) -> impl Iterator<Item = &'a T> + 'a {self.0.iter()}}}, {#[allow(non_camel_case_types)] trait __Impl_items__<'a, T> {#[allow(non_snake_case, mismatched_lifetime_syntaxes)] #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::ptr_arg, clippy::mut_from_ref, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)] unsafe fn _impl_items<'__self>(&'__self self, _: ::core::marker::PhantomData<fn() -> &'__self View<'a, T>>) -> impl Iterator<Item = &'a T> + 'a + use<'a, Self, T>;} impl<'a, T> __Impl_items__<'a, T> for View<'a, T> {#[target_feature(enable = "avx2")] #[allow(unused_unsafe, non_snake_case, mismatched_lifetime_syntaxes, refining_impl_trait)] unsafe fn _impl_items<'__self>(&'__self self, _: ::core::marker::PhantomData<fn() -> &'__self View<'a, T>>) -> impl Iterator<Item = &'a T> + 'a + use<'a, T> {self.0.iter()}}});
        unsafe {
            <Self as __Impl_items__<'a, T>>::_impl_items(self,::core::marker::PhantomData)
        }
    }
}
