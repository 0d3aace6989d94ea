//! Compiles tfwrap-expand's C++ into a static archive: the macros' core as
//! the proc macro has it, the lexer and source map (which the proc macro
//! leaves out) and the tool's own sources. tools/main.cpp is CMake's program
//! entry; here src/main.rs is.

use std::env;
use std::path::PathBuf;

#[path = "../../bridge/build_core.rs"]
mod build_core;

fn main() {
    let manifest = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let root = manifest.join("../..");
    // Absolute and without `..`, for readable compiler messages.
    let root = root.canonicalize().unwrap_or(root);
    build_core::build(&build_core::Library {
        root,
        name: "tfwrap_expand",
        parts: &[build_core::Part {
            dirs: &["syntax", "src", "tools"],
            skip: &["tools/main.cpp"],
            flags: &[],
        }],
        // No -DTFWRAP_RUST_MINOR: the tool shows what the newest Rust gets.
        rust_minor: false,
    });
}
