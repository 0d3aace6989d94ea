// error[E0220]: associated type `ASSOC` not found for `Self`
// gen_crates: edition 2021
pub trait Codec {
    type ASSOC;
    fn len_of(&self) -> Self::ASSOC;
}
impl<T: ?Sized + Codec> Codec for Box<T> {
    type ASSOC = T::ASSOC;
    fn len_of(&self) -> Self::ASSOC {
        (**self).len_of()
    }
}
