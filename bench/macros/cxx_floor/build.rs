//! Compiles floor.cpp into a static archive, as small as a build script of
//! this kind can be.
use std::env;
use std::path::PathBuf;
use std::process::Command;

fn run(cmd: &mut Command) {
    let status = cmd.status().expect("spawn");
    assert!(status.success(), "{:?} failed", cmd);
}

fn main() {
    let out = PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR"));
    let cxx = env::var("CXX").unwrap_or_else(|_| "c++".to_string());
    let obj = out.join("floor.o");
    run(Command::new(&cxx)
        .args(["-std=c++20", "-O1", "-fPIC", "-c", "floor.cpp", "-o"])
        .arg(&obj));
    run(Command::new("ar")
        .arg("crs")
        .arg(out.join("libfloor.a"))
        .arg(&obj));
    println!("cargo:rustc-link-search=native={}", out.display());
    println!("cargo:rustc-link-lib=static=floor");
    println!("cargo:rerun-if-changed=floor.cpp");
}
