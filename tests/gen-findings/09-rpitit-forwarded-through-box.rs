// error[E0700]: hidden type for `impl Iterator<Item = u32>` captures lifetime that does not appear in bounds
// gen_crates: edition 2015, avx2
pub trait Codec {
    fn items(&self) -> impl Iterator<Item = u32>;
}
impl<T: ?Sized + Codec> Codec for Box<T> {
    fn items(&self) -> impl Iterator<Item = u32> {
        (**self).items()
    }
}
