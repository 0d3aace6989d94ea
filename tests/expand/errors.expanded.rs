::core::compile_error!{
    "unsupported by #[unsafe_target_feature(...)]\na `const fn` cannot call the `#[target_feature]` function that #[unsafe_target_feature(...)] writes; keep the function without the attribute"
}
pub const fn c() {}
::core::compile_error!{
    "expected string literal"
}
