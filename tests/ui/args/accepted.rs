// Every string-literal form is accepted as the feature literal, also one
// that reaches the attribute through a declarative macro's substitution.
use tfwrap::unsafe_target_feature;

#[unsafe_target_feature("avx2")]
pub fn plain(x: u32) -> u32 {
    x + 1
}

#[unsafe_target_feature(r"avx2")]
pub fn raw(x: u32) -> u32 {
    x + 2
}

#[unsafe_target_feature(r#"avx2,fma"#)]
pub fn raw_hashes(x: u32) -> u32 {
    x + 3
}

macro_rules! with_features {
    ($features:literal) => {
        #[unsafe_target_feature($features)]
        pub fn substituted(x: u32) -> u32 {
            x + 4
        }
    };
}
with_features!("avx2");

pub fn callers_still_see_safe_functions() -> u32 {
    plain(0) + raw(0) + raw_hashes(0) + substituted(0)
}
