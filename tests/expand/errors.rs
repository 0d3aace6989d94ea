// Input of the tfwrap-expand golden test: refusals are reported as rustc reports them.
#[tfwrap::unsafe_target_feature("avx2")]
pub const fn c() {}

#[tfwrap::unsafe_target_feature(avx2)]
pub fn f() {}
