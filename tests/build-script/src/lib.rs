//! Its tests are in the module itself (`mod tests` at the end of build_core.rs).

#[allow(dead_code)]
#[path = "../../../bridge/build_core.rs"]
mod build_core;
