// error[E0309]: the parameter type `T` may not live long enough
// gen_crates: edition 2018
pub struct Node1<'a, T> {
    pub data: &'a [T],
    pub pos: usize,
}
impl<'a, T> Node1<'a, T>
where
    &'a [T]: IntoIterator<Item = &'a T>,
{
    pub fn rest(&self) -> &'a [T] {
        &self.data[self.pos.min(self.data.len())..]
    }
}
