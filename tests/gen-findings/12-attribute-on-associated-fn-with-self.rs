// error[E0401]: can't use `Self` from outer item
// gen_crates: edition 2021, members
pub struct Item(pub u32);
impl Item {
    pub fn new(v: u32) -> Self {
        Self(v)
    }
}
