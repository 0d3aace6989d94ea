// error[E0220]: associated type `T2` not found for `Self`
// gen_crates: edition 2015
pub trait Shape<'a, X> {
    type T2;
    fn area(&self, x: X) -> Self::T2;
}
impl<'a, Z> Shape<'a, (Z, [u8; 2])> for u32 {
    type T2 = u32;
    fn area(&self, x: (Z, [u8; 2])) -> Self::T2 {
        let _ = x;
        7
    }
}
