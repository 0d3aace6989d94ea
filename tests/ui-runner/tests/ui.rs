//! Runs every compile-fail case of tests/ui (format: see the runner's docs),
//! or of the directory `TFWRAP_UI_CASES` names (scripts/msrv.sh runs
//! tests/ui-msrv with the oldest rustc supported).

#[test]
fn ui() {
    let cases = match std::env::var_os("TFWRAP_UI_CASES") {
        Some(dir) => std::path::PathBuf::from(dir),
        None => std::path::Path::new(env!("CARGO_MANIFEST_DIR")).join("../ui"),
    };
    let scratch = std::path::Path::new(env!("CARGO_TARGET_TMPDIR")).join("ui");
    if let Err(report) = tfwrap_ui::run(&cases, &scratch) {
        panic!("\n{}", report);
    }
}
