//! Code on which clippy warns without the attribute: with it, clippy may say
//! less (what it reads in the body of a wrapped method, it no longer sees)
//! but never more, nor the same twice. `scripts/clippy_added.sh` compares.
// Denied by default: warnings here, so that the build goes on.
#![warn(clippy::not_unsafe_ptr_arg_deref, clippy::mut_from_ref)]

use std::collections::LinkedList;

#[cfg_attr(not(feature = "plain"), tfwrap::unsafe_target_feature("sse2"))]
pub fn eight(a: u8, b: u8, c: u8, d: u8, e: u8, f: u8, g: u8, h: u8) -> u8 {
    a + b + c + d + e + f + g + h
}

#[cfg_attr(not(feature = "plain"), tfwrap::unsafe_target_feature("sse2"))]
pub fn complex(v: &mut Vec<Vec<Box<(u32, u32, Vec<Box<(u8, u8)>>)>>>) -> usize {
    v.len()
}

#[cfg_attr(not(feature = "plain"), tfwrap::unsafe_target_feature("sse2"))]
pub fn by_vec(v: &Vec<u8>, b: &Box<u8>, l: Box<Vec<u8>>) -> usize {
    v.len() + **b as usize + l.len()
}

#[cfg_attr(not(feature = "plain"), tfwrap::unsafe_target_feature("sse2"))]
pub fn deref(p: *const u8) -> u8 {
    unsafe { *p }
}

#[cfg_attr(not(feature = "plain"), tfwrap::unsafe_target_feature("sse2"))]
pub fn list(l: &LinkedList<u8>) -> bool {
    l.len() == 0
}

pub struct S(pub Vec<u8>);
#[cfg_attr(not(feature = "plain"), tfwrap::unsafe_target_feature("sse2"))]
impl S {
    pub fn eight(&self, a: u8, b: u8, c: u8, d: u8, e: u8, f: u8, g: u8) -> u8 {
        a + b + c + d + e + f + g
    }
    pub fn complex(&self, v: &mut Vec<Vec<Box<(u32, u32, Vec<Box<(Self, u8)>>)>>>) -> usize {
        v.len()
    }
    pub fn by_vec(&self, v: &Vec<u8>, b: &Box<u8>) -> usize {
        v.len() + **b as usize
    }
    pub fn get(&self, _x: &u8) -> &mut u8 {
        unimplemented!()
    }
    pub fn deref(&self, p: *const u8) -> u8 {
        unsafe { *p }
    }
    pub fn len(&self) -> usize {
        self.0.len()
    }
    pub fn empty(&self) -> bool {
        self.len() == 0
    }
}
