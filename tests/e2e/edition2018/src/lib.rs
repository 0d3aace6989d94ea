//! The trait impls of the 2015 crate's `shared.rs` in an edition 2018 crate.
#![deny(warnings)]
#![cfg(target_arch = "x86_64")]

#[path = "../../edition2015/src/shared.rs"]
pub mod shared;

#[path = "../../edition2015/src/implied.rs"]
pub mod implied;
