//! Tells the runner which rustc cargo uses: the proc macro only loads into
//! the very compiler that built it.
fn main() {
    let rustc = std::env::var("RUSTC").unwrap_or_else(|_| "rustc".to_string());
    println!("cargo:rustc-env=TFWRAP_UI_RUSTC={}", rustc);
    println!("cargo:rerun-if-env-changed=RUSTC");
}
