// error: `impl Trait` captures lifetime parameter, but it is not mentioned in `use<...>` precise captures list
// gen_crates: edition 2015
pub struct Node<'a, T> {
    pub data: &'a [T],
}
impl<'a, T: Clone> Node<'a, T> {
    pub fn closes(&self) -> impl Fn(u32) -> u32 + '_ {
        move |x| x + self.data.len() as u32
    }
}
