//! Compile-fail runner: compiles each `tests/ui/**/*.rs` case with rustc and
//! checks rustc's errors against the expectations written in the case itself.
//!
//! A case is compiled as a library: edition 2021, `--extern tfwrap=<the
//! proc macro cargo built>`, short error format. An expectation is a comment
//!
//! ```text
//! #[unsafe_target_feature(avx2)] //~ ERROR 25: expected string literal
//! fn f(&self) {}
//! //~^ ERROR 6: unsupported by #[unsafe_target_feature(...)]
//! ```
//!
//! `//~ ERROR COL: MESSAGE` expects an error on the comment's own line; each
//! `^` right after `~` moves that line one up. COL is the 1-based column in
//! characters, as rustc prints it, and MESSAGE is the error's whole message
//! (without its `[E…]` code), matched exactly. Every error rustc reports must
//! be expected and every expectation met; a case without expectations must
//! compile. Warnings are ignored.
//!
//! `TFWRAP_DYLIB` names the proc macro to load; by default it is the newest
//! `libtfwrap-*` library beside the test binary.

use std::fmt::Write as _;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::Command;
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::Mutex;

/// One error: where (line, column; 0:0 when rustc gave no place in the case
/// file) and what.
#[derive(Clone, Debug, PartialEq, Eq, PartialOrd, Ord)]
pub struct Diagnostic {
    pub line: usize,
    pub column: usize,
    pub message: String,
}

impl std::fmt::Display for Diagnostic {
    fn fmt(&self, f: &mut std::fmt::Formatter<'_>) -> std::fmt::Result {
        write!(f, "{}:{}: {}", self.line, self.column, self.message)
    }
}

/// The expectations of a case's source, or the first malformed one.
pub fn parse_expectations(source: &str) -> Result<Vec<Diagnostic>, String> {
    let mut out = Vec::new();
    for (index, text) in source.lines().enumerate() {
        let line = index + 1;
        let at = match text.find("//~") {
            Some(at) => at,
            None => continue,
        };
        let rest = &text[at + 3..];
        let carets = rest.len() - rest.trim_start_matches('^').len();
        let bad = || {
            format!(
                "line {}: malformed expectation `{}`",
                line,
                text[at..].trim_end()
            )
        };
        let rest = rest[carets..]
            .trim_start()
            .strip_prefix("ERROR ")
            .ok_or_else(bad)?;
        let (column, message) = rest.split_once(": ").ok_or_else(bad)?;
        let column: usize = column.trim().parse().map_err(|_| bad())?;
        if carets >= line || column == 0 {
            return Err(bad());
        }
        out.push(Diagnostic {
            line: line - carets,
            column,
            message: message.trim_end().to_string(),
        });
    }
    Ok(out)
}

/// The errors in rustc's short-format output for the case at `path`.
pub fn parse_errors(stderr: &str, path: &str) -> Vec<Diagnostic> {
    let mut out = Vec::new();
    for text in stderr.lines() {
        let located = text
            .strip_prefix(path)
            .and_then(|r| r.strip_prefix(':'))
            .and_then(|r| {
                let mut parts = r.splitn(3, ':');
                let line = parts.next()?.parse().ok()?;
                let column = parts.next()?.parse().ok()?;
                Some((line, column, parts.next()?.strip_prefix(' ')?))
            });
        let (line, column, rest) = located.unwrap_or((0, 0, text));
        let message = if let Some(m) = rest.strip_prefix("error: ") {
            m
        } else if let Some(m) = rest
            .strip_prefix("error[")
            .and_then(|r| r.split_once("]: "))
        {
            m.1
        } else if located.is_none() && text.contains(": error") {
            text // an error placed in another file: keep all of it
        } else {
            continue;
        };
        if line == 0 && message.starts_with("aborting due to") {
            continue;
        }
        out.push(Diagnostic {
            line,
            column,
            message: message.to_string(),
        });
    }
    out
}

/// Compares expected and reported errors; describes every difference.
pub fn compare(mut expected: Vec<Diagnostic>, mut reported: Vec<Diagnostic>) -> Option<String> {
    expected.sort();
    reported.sort();
    let mut diff = String::new();
    let (mut i, mut j) = (0, 0);
    while i < expected.len() || j < reported.len() {
        if j == reported.len() || (i < expected.len() && expected[i] < reported[j]) {
            let _ = writeln!(diff, "  - {}    (expected, not reported)", expected[i]);
            i += 1;
        } else if i == expected.len() || reported[j] < expected[i] {
            let _ = writeln!(diff, "  + {}    (reported, not expected)", reported[j]);
            j += 1;
        } else {
            i += 1;
            j += 1;
        }
    }
    if diff.is_empty() {
        None
    } else {
        Some(diff)
    }
}

/// Every `.rs` file under `dir`, sorted.
fn case_files(dir: &Path) -> Vec<PathBuf> {
    let mut out = Vec::new();
    let mut pending = vec![dir.to_path_buf()];
    while let Some(d) = pending.pop() {
        for entry in fs::read_dir(&d).into_iter().flatten().flatten() {
            let path = entry.path();
            if path.is_dir() {
                pending.push(path);
            } else if path.extension().map_or(false, |e| e == "rs") {
                out.push(path);
            }
        }
    }
    out.sort();
    out
}

/// The proc macro to load: `TFWRAP_DYLIB`, or the newest `libtfwrap-*` beside
/// this test binary (cargo puts both in the same deps directory).
fn proc_macro_dylib() -> Result<PathBuf, String> {
    if let Some(path) = std::env::var_os("TFWRAP_DYLIB") {
        return Ok(PathBuf::from(path));
    }
    let exe =
        std::env::current_exe().map_err(|e| format!("cannot locate the test binary: {}", e))?;
    let deps = exe.parent().ok_or("the test binary has no directory")?;
    let prefix = format!("{}tfwrap-", std::env::consts::DLL_PREFIX);
    let suffix = std::env::consts::DLL_SUFFIX;
    let mut best: Option<(std::time::SystemTime, PathBuf)> = None;
    for entry in fs::read_dir(deps)
        .map_err(|e| format!("cannot read {}: {}", deps.display(), e))?
        .flatten()
    {
        let name = entry.file_name();
        let name = name.to_string_lossy();
        if !(name.starts_with(&prefix) && name.ends_with(suffix)) {
            continue;
        }
        let modified = entry.metadata().and_then(|m| m.modified()).ok();
        if let Some(modified) = modified {
            if best.as_ref().map_or(true, |(t, _)| modified > *t) {
                best = Some((modified, entry.path()));
            }
        }
    }
    best.map(|(_, p)| p).ok_or_else(|| {
        format!(
            "no {}tfwrap-*{} in {}; set TFWRAP_DYLIB",
            prefix,
            suffix,
            deps.display()
        )
    })
}

/// Checks one case; a description of what went wrong, if anything did.
fn check_case(case: &Path, dylib: &Path, out_dir: &Path) -> Option<String> {
    let source = match fs::read_to_string(case) {
        Ok(s) => s,
        Err(e) => return Some(format!("  cannot read the case: {}\n", e)),
    };
    let expected = match parse_expectations(&source) {
        Ok(e) => e,
        Err(e) => return Some(format!("  {}\n", e)),
    };
    let _ = fs::create_dir_all(out_dir);
    let mut extern_arg = std::ffi::OsString::from("tfwrap=");
    extern_arg.push(dylib);
    let output = Command::new(env!("TFWRAP_UI_RUSTC"))
        .arg(case)
        .args([
            "--edition",
            "2021",
            "--crate-type",
            "lib",
            "--crate-name",
            "ui_case",
        ])
        .args([
            "--error-format",
            "short",
            "--color",
            "never",
            "--emit",
            "metadata",
        ])
        .arg("--out-dir")
        .arg(out_dir)
        .arg("--extern")
        .arg(extern_arg)
        .output();
    let output = match output {
        Ok(o) => o,
        Err(e) => return Some(format!("  cannot run {}: {}\n", env!("TFWRAP_UI_RUSTC"), e)),
    };
    let stderr = String::from_utf8_lossy(&output.stderr);
    let reported = parse_errors(&stderr, &case.to_string_lossy());
    if let Some(diff) = compare(expected, reported.clone()) {
        return Some(diff);
    }
    // Errors matched; a failing rustc that reported none of them crashed.
    if reported.is_empty() && !output.status.success() {
        return Some(format!(
            "  rustc failed ({}) without errors:\n{}\n",
            output.status, stderr
        ));
    }
    None
}

/// Runs every case under `cases`, `scratch` holding rustc's outputs; the
/// report of all failing cases, if any.
pub fn run(cases: &Path, scratch: &Path) -> Result<(), String> {
    let cases =
        &fs::canonicalize(cases).map_err(|e| format!("cannot open {}: {}", cases.display(), e))?;
    let files = case_files(cases);
    if files.is_empty() {
        return Err(format!("no cases under {}", cases.display()));
    }
    let dylib = proc_macro_dylib()?;
    let next = AtomicUsize::new(0);
    let failures: Mutex<Vec<(PathBuf, String)>> = Mutex::new(Vec::new());
    let workers = std::thread::available_parallelism()
        .map_or(4, |n| n.get())
        .min(files.len());
    std::thread::scope(|scope| {
        for _ in 0..workers {
            scope.spawn(|| loop {
                let i = next.fetch_add(1, Ordering::Relaxed);
                if i >= files.len() {
                    break;
                }
                if let Some(what) = check_case(&files[i], &dylib, &scratch.join(i.to_string())) {
                    failures
                        .lock()
                        .unwrap_or_else(|e| e.into_inner())
                        .push((files[i].clone(), what));
                }
            });
        }
    });
    let mut failures = failures.into_inner().unwrap_or_else(|e| e.into_inner());
    if failures.is_empty() {
        return Ok(());
    }
    failures.sort();
    let mut report = format!(
        "{} of {} ui cases failed (proc macro: {})\n",
        failures.len(),
        files.len(),
        dylib.display()
    );
    for (path, what) in failures {
        let _ = write!(report, "\n{}:\n{}", path.display(), what);
    }
    Err(report)
}

#[cfg(test)]
mod tests {
    use super::*;

    fn d(line: usize, column: usize, message: &str) -> Diagnostic {
        Diagnostic {
            line,
            column,
            message: message.to_string(),
        }
    }

    #[test]
    fn expectations() {
        let source = "fn a() {} //~ ERROR 4: first\n\
                      \n\
                      //~^^ ERROR 12: second: with a colon  \n\
                      let s = \"no expectation here\";\n";
        assert_eq!(
            parse_expectations(source),
            Ok(vec![d(1, 4, "first"), d(1, 12, "second: with a colon")])
        );
        for bad in [
            "//~ ERROR x: m",
            "//~ ERROR 3 m",
            "//~ WARN 3: m",
            "//~^ ERROR 3: above line 1",
            "//~ ERROR 0: m",
        ] {
            assert!(parse_expectations(bad).is_err(), "{}", bad);
        }
    }

    #[test]
    fn errors_from_short_output() {
        let stderr = "/t/c.rs:3:25: error: expected string literal\n\
                      /t/c.rs:7:5: error[E0425]: cannot find function `f` in this scope\n\
                      /t/c.rs:1:5: warning: unused import: `x`\n\
                      /t/other.rs:2:1: error: elsewhere\n\
                      error: aborting due to 3 previous errors\n\
                      error: no place\n\
                      For more information about this error, try `rustc --explain E0425`.\n";
        assert_eq!(
            parse_errors(stderr, "/t/c.rs"),
            vec![
                d(3, 25, "expected string literal"),
                d(7, 5, "cannot find function `f` in this scope"),
                d(0, 0, "/t/other.rs:2:1: error: elsewhere"),
                d(0, 0, "no place"),
            ]
        );
    }

    #[test]
    fn comparison_lists_both_sides() {
        assert_eq!(
            compare(
                vec![d(1, 2, "a"), d(3, 4, "b")],
                vec![d(3, 4, "b"), d(1, 2, "a")]
            ),
            None
        );
        let diff = compare(
            vec![d(1, 2, "a"), d(5, 1, "c")],
            vec![d(1, 2, "a"), d(1, 3, "a")],
        )
        .unwrap();
        assert_eq!(
            diff,
            "  + 1:3: a    (reported, not expected)\n  - 5:1: c    (expected, not reported)\n"
        );
    }
}
