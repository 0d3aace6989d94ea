// error: impl trait in impl method captures fewer lifetimes than in trait
// gen_crates: edition 2018, avx2
#![deny(warnings)]
pub struct Rows<'a> {
    pub bytes: &'a [u8],
}
impl<'a> Rows<'a> {
    pub fn fixed(&self) -> impl Iterator<Item = u32> + use<> {
        0..3u32
    }
}
