//! The trait impls of `shared.rs` in an edition 2015 crate, where `use`
//! paths start at the crate root.
#![deny(warnings)]
#![cfg(target_arch = "x86_64")]
extern crate tfwrap;

pub mod shared;

pub mod implied;
