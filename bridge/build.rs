//! Compiles the C++ core (syntax/, src/, bridge/) into a static archive that
//! is linked into the proc macro; the compiling itself is in build_core.rs,
//! shared with tfwrap-expand's build script.

use std::env;
use std::ffi::OsString;
use std::path::PathBuf;
use std::process::Command;

mod build_core;

fn main() {
    let root = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let mut flags = Vec::new();
    // The expansion uses newer syntax only where the rustc that will load
    // the macro (the one building it) understands it.
    if let Some(minor) = rustc_minor_version() {
        flags.push(format!("-DTFWRAP_RUST_MINOR={}", minor));
    }
    build_core::build(&build_core::Library {
        root,
        name: "tfwrap_core",
        dirs: &["syntax", "src", "bridge"],
        // Only the command-line tool and the tests lex source text: in rustc
        // the tokens arrive over the wire.
        skip: &["syntax/lexer.cpp", "syntax/source_map.cpp"],
        flags,
    });
    // A symbol the core lacks would otherwise surface only when rustc loads
    // the macro, as a puzzling "can't find crate"; make it a link error here.
    if env::var("CARGO_CFG_TARGET_OS").map_or(false, |os| os == "linux") {
        println!("cargo:rustc-link-arg=-Wl,--no-undefined");
    }
}

// `rustc 1.95.0 (…)` gives 95.
fn rustc_minor_version() -> Option<u32> {
    let rustc = env::var_os("RUSTC").unwrap_or_else(|| OsString::from("rustc"));
    let output = Command::new(rustc).arg("--version").output().ok()?;
    let text = String::from_utf8(output.stdout).ok()?;
    let version = text.split_whitespace().nth(1)?;
    let mut parts = version.split('.');
    if parts.next()? != "1" {
        return None;
    }
    parts.next()?.parse().ok()
}
