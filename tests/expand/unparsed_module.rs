// A module that a macro takes must parse as a whole file would: its parse
// error is the one reported, even beside a bad argument, which the macro
// would otherwise report first.
#[tfwrap::unsafe_target_feature(3)]
pub mod m {
    pub fn ok() {}
    pub fn broken(,) {}
}
