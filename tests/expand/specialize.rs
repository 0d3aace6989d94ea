// Module copies, one item per case: each copy's name, gate and items, and
// what an x86-64 level enables where it stands.
#![allow(dead_code, unexpected_cfgs)]

// A copy per argument, each with the items its marks select and its
// functions wrapped for its features; a conditional copy is gated.
mod end_to_end {
    #[tfwrap::unsafe_target_feature_specialize("sse2", conditional("avx2", nightly))]
    mod simd {
        #[for_target_feature("sse2")]
        pub const C: u32 = 1;
        #[for_target_feature("avx2")]
        pub const C: u32 = 2;
        pub fn f() {}
    }
}

// A level: the features rustc gives it.
mod level {
    #[tfwrap::unsafe_target_feature_specialize("x86-64-v3")]
    mod simd {
        pub fn f() {}
    }
}

// A level named with `as`, spaces around it.
mod level_named {
    #[tfwrap::unsafe_target_feature_specialize(" x86-64-v2 " as v2)]
    mod simd {
        pub fn f() {}
    }
}

// A level among other features: its features where it stands.
mod level_mixed {
    #[tfwrap::unsafe_target_feature_specialize("aes, x86-64-v2,avx2")]
    mod simd {
        pub fn f() {}
    }
}

// With a level in the list, every feature once, where it first stands.
mod level_deduplicated {
    #[tfwrap::unsafe_target_feature_specialize("sse4.1,x86-64-v2,popcnt,avx2,sse4.1" as v2s)]
    mod simd {
        pub fn f() {}
    }
}

// Marks select by the level's features, not by its name; a mark that names
// the level matches no copy, and says so.
mod level_marks {
    #[tfwrap::unsafe_target_feature_specialize("x86-64-v2", conditional("x86-64-v3", x))]
    mod simd {
        #[for_target_feature("sse4.2")]
        pub const A: u8 = 2;
        #[for_target_feature("avx2")]
        pub const B: u8 = 3;
        #[for_target_feature("x86-64-v3")]
        pub const C: u8 = 4;
    }
}
