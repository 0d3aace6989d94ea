// error: can't reference `Self` constructor from outer item (rustc reports it after error[E0401]: can't use `Self` from outer item)
// gen_crates: edition 2021, members
#![deny(warnings)]
pub struct View(pub u32);
impl View {
    pub fn twins() -> [Self; 2] {
        [Self(1), Self(1)]
    }
}
