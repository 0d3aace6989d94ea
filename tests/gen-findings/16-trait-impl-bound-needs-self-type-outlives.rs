// error[E0309]: the parameter type `T` may not live long enough
// gen_crates: edition 2021, avx2
pub struct View2<'a, T> {
    pub data: &'a [T],
    pub pos: usize,
}
impl<'a, T> Iterator for View2<'a, T>
where
    std::slice::Iter<'a, T>: Clone,
{
    type Item = &'a T;
    fn next(&mut self) -> Option<Self::Item> {
        let r = self.data.get(self.pos);
        self.pos += 1;
        r
    }
}
