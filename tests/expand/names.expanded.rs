pub mod search_sse41 {
    #[inline(always)]
    #[allow(clippy::not_unsafe_ptr_arg_deref)]
    pub fn find(hay: &[u8], b: u8) -> Option<usize> {
        #[target_feature(enable = "sse4.1")]
        #[allow(unused_unsafe, non_snake_case)]
        #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
        unsafe fn _impl_find(hay: &[u8], b: u8) -> Option<usize> {
            hay.iter().position(|&x | x == b)
        }
        unsafe {
            _impl_find(hay, b)
        }
    }
}
#[cfg(unix)]
pub mod search_x86_64_v3 {
    #[inline(always)]
    #[allow(clippy::not_unsafe_ptr_arg_deref)]
    pub fn find(hay: &[u8], b: u8) -> Option<usize> {
        #[target_feature(enable = "avx,avx2,bmi1,bmi2,cmpxchg16b,f16c,fma,lzcnt,movbe,popcnt,sse3,sse4.1,sse4.2,ssse3,xsave")]
        #[allow(unused_unsafe, non_snake_case)]
        #[allow(clippy::too_many_arguments, clippy::type_complexity, clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::redundant_allocation)]
        unsafe fn _impl_find(hay: &[u8], b: u8) -> Option<usize> {
            hay.iter().position(|&x | x == b)
        }
        unsafe {
            _impl_find(hay, b)
        }
    }
}
