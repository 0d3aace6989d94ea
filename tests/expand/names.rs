// Copies named with `as`, and an x86-64 level: the level's copy enables the
// features rustc gives that level (as the newest rustc has them).
#[tfwrap::unsafe_target_feature_specialize("sse4.1" as sse41, conditional("x86-64-v3", unix))]
pub mod search {
    pub fn find(hay: &[u8], b: u8) -> Option<usize> {
        hay.iter().position(|&x| x == b)
    }
}
