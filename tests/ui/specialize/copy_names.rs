// `as NAME` after a feature literal: what may follow `as`, and where the
// name of a conditional copy goes.
use tfwrap::unsafe_target_feature_specialize;

#[unsafe_target_feature_specialize("sse4.1" as)] //~ ERROR 1: unexpected end of input, expected identifier
mod nothing_after_as {}

#[unsafe_target_feature_specialize("sse4.1" as "sse41")] //~ ERROR 48: expected identifier
mod literal_after_as {}

#[unsafe_target_feature_specialize("sse4.1" as sse41 as v2)] //~ ERROR 54: expected `,`
mod two_names {}

#[unsafe_target_feature_specialize(conditional("avx2" as, unix))] //~ ERROR 57: expected identifier
mod conditional_without_name {}

#[unsafe_target_feature_specialize(conditional("avx2", unix) as v3)] //~ ERROR 62: expected `,`\nname a conditional copy after its literal: `conditional("…" as NAME, …)`
mod name_after_conditional {}

// Named copies compile; a name may be a keyword, raw or not.
#[unsafe_target_feature_specialize("sse4.1" as sse41, conditional("avx2,fma" as r#fn, unix), "sse2" as r#type)]
pub mod simd {
    pub const C: u32 = 1;
}

pub const SSE41: u32 = simd_sse41::C;
#[cfg(unix)]
pub const V3: u32 = simd_fn::C;
pub const SSE2: u32 = simd_type::C;
