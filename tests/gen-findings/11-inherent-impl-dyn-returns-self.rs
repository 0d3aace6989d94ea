// error: lifetime may not live long enough
// gen_crates: edition 2015
pub trait AsDyn {}
impl dyn AsDyn {
    pub fn as_dyn(&self) -> &Self {
        self
    }
}
