// error[E0401]: can't use generic parameters from outer item
// gen_crates: edition 2015, members
pub struct Node<T> {
    pub items: Vec<T>,
}
impl<T> std::iter::FromIterator<T> for Node<T> {
    fn from_iter<I: IntoIterator<Item = T>>(it: I) -> Self {
        Self {
            items: it.into_iter().collect(),
        }
    }
}
