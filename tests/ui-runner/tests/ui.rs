//! Runs every compile-fail case of tests/ui (format: see the runner's docs).

#[test]
fn ui() {
    let cases = std::path::Path::new(env!("CARGO_MANIFEST_DIR")).join("../ui");
    let scratch = std::path::Path::new(env!("CARGO_TARGET_TMPDIR")).join("ui");
    if let Err(report) = tfwrap_ui::run(&cases, &scratch) {
        panic!("\n{}", report);
    }
}
