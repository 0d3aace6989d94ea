// error: ambiguous `+` in a type
// gen_crates: edition 2021
pub trait Visit {
    fn area(&self) -> u32;
}
pub trait Codec {
    fn score(&self) -> u32;
}
impl Visit for dyn Codec + Send + '_ {
    fn area(&self) -> u32 {
        self.score()
    }
}
