use core::ops::Add;
#[derive(Clone, Copy)]
pub struct V(pub f32);
#[inline(always)]
#[doc = " Sums the first `n` values."]
pub fn sum<'a, T: Copy + Default + Add<Output = T>>(xs: &'a [T], __arg_1__: u8) -> T where T: 'a, {
    #[target_feature(enable = "avx2")]
    #[allow(unused_unsafe, non_snake_case)]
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
    fn add(self, rhs: Self) -> Self::Output {
        #[allow(unused_imports)]
        use Add as _;
        #[allow(non_camel_case_types)]
        trait __Impl_add__: Sized + Add {
            #[allow(non_snake_case)]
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
    pub mod kernels_sse2 {
        pub const WIDTH: usize = 4;
        #[inline(always)]
        pub fn lanes() -> usize {
            #[target_feature(enable = "sse2")]
            #[allow(unused_unsafe, non_snake_case)]
            unsafe fn _impl_lanes() -> usize {
                WIDTH
            }
            unsafe {
                _impl_lanes()
            }
        }
    }
    pub mod kernels_avx2_fma {
        pub const WIDTH: usize = 8;
        #[inline(always)]
        pub fn lanes() -> usize {
            #[target_feature(enable = "avx2,fma")]
            #[allow(unused_unsafe, non_snake_case)]
            unsafe fn _impl_lanes() -> usize {
                WIDTH
            }
            unsafe {
                _impl_lanes()
            }
        }
    }
}
