// error[E0308]: method not compatible with trait
// gen_crates: edition 2015
pub trait AsDyn {
    fn start(&self) -> u32;
}
impl dyn AsDyn {
    pub fn eq_dyn(a: &Self, b: &Self) -> bool {
        a.start() == b.start()
    }
}
