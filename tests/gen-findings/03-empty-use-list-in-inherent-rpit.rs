// error: `impl Trait` must mention the `Self` type of the trait in `use<...>`
// gen_crates: edition 2021, avx2
pub struct Pix(pub u32);
impl Pix {
    pub fn fixed(&self) -> impl Iterator<Item = u32> + use<> {
        0..3u32
    }
}
