// Feature selection in specialized copies: a malformed `for_target_feature`
// replaces its copy with the error, once per copy that reads it.
use tfwrap::unsafe_target_feature_specialize;

#[unsafe_target_feature_specialize("avx2")]
mod ident {
    #[for_target_feature(avx2)] //~ ERROR 26: expected string literal
    pub struct S;
}

#[unsafe_target_feature_specialize("avx2")]
mod empty {
    #[for_target_feature()] //~ ERROR 26: unexpected end of input, expected string literal
    pub struct S;
}

#[unsafe_target_feature_specialize("avx2")]
mod two_literals {
    #[for_target_feature("avx2", "fma")] //~ ERROR 32: unexpected token
    pub struct S;
}

// Only copies that read the mark report it: `sse2` drops the item at its
// first mark, `avx2` keeps it and reads the second.
#[unsafe_target_feature_specialize("sse2", "avx2")]
mod second_mark {
    #[for_target_feature("avx2")]
    #[for_target_feature(42)] //~ ERROR 26: expected string literal
    pub struct S;
}

// Every copy reads the mark and reports it; rustc shows the identical
// errors once.
#[unsafe_target_feature_specialize("sse2", "avx2")]
mod every_copy {
    #[for_target_feature(b"sse2")] //~ ERROR 26: expected string literal
    pub struct S;
}
