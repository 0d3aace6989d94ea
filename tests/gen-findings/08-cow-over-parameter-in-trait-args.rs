// error[E0309]: the parameter type `F` may not live long enough
// gen_crates: edition 2015, avx2
pub trait Shape<X> {
    type Error;
    fn run(&self, x: X) -> Self::Error;
}
impl<'a, F: Clone> Shape<std::borrow::Cow<'a, F>> for u32 {
    type Error = Vec<u8>;
    fn run(&self, x: std::borrow::Cow<'a, F>) -> Self::Error {
        let _ = x;
        Vec::new()
    }
}
