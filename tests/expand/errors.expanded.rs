::core::compile_error!{
    "unsupported by #[unsafe_target_feature(...)]"
}
::core::compile_error!{
    "expected string literal"
}
