//! Compile-fail runner: compiles each `tests/ui/**/*.rs` case with rustc and
//! checks rustc's errors against the expectations written in the case itself.
//!
//! A case is compiled as a library: edition 2021 unless a line
//! `//@ edition: 2015` says otherwise, `--extern tfwrap=<the
//! proc macro cargo built>`, JSON diagnostics. An expectation is a comment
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
//! (without its `[E…]` code), matched exactly; `\n` in it stands for a line
//! break. Every error rustc reports must
//! be expected and every expectation met; a case without expectations must
//! compile. Warnings are ignored.
//!
//! A message of several lines continues on the lines right below its
//! expectation, one `//~+ TEXT` each:
//!
//! ```text
//! #[inline(never)] //~ ERROR 1: unsupported by #[unsafe_target_feature(...)]
//! //~+ the safe wrapper that #[unsafe_target_feature(...)] writes is …
//! ```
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
        // One line in a list of differences.
        write!(
            f,
            "{}:{}: {}",
            self.line,
            self.column,
            self.message.replace('\n', "\\n")
        )
    }
}

/// The expectations of a case's source, or the first malformed one.
pub fn parse_expectations(source: &str) -> Result<Vec<Diagnostic>, String> {
    let mut out: Vec<Diagnostic> = Vec::new();
    // The line of the last expectation or continuation, which `//~+` extends.
    let mut continues: Option<usize> = None;
    for (index, text) in source.lines().enumerate() {
        let line = index + 1;
        let at = match text.find("//~") {
            Some(at) => at,
            None => continue,
        };
        let rest = &text[at + 3..];
        if let Some(more) = rest.strip_prefix('+') {
            // The next line of the message of the expectation just above.
            let previous: &mut Diagnostic = match out.last_mut() {
                Some(d) if continues == Some(line - 1) => d,
                _ => {
                    return Err(format!(
                        "line {}: `//~+` continues no expectation on the line above",
                        line
                    ))
                }
            };
            previous.message.push('\n');
            previous.message.push_str(more.trim());
            continues = Some(line);
            continue;
        }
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
            // A message of several lines is written on one, `\n` between them.
            message: message.trim_end().replace("\\n", "\n"),
        });
        continues = Some(line);
    }
    Ok(out)
}

/// The errors in rustc's JSON diagnostics (one object a line) for the case
/// at `path`, each placed at its primary span.
pub fn parse_errors(stderr: &str, path: &str) -> Vec<Diagnostic> {
    let mut out = Vec::new();
    for text in stderr.lines().filter(|l| l.starts_with('{')) {
        let diagnostic = match Json::parse(text) {
            Some(d) => d,
            None => {
                out.push(Diagnostic {
                    line: 0,
                    column: 0,
                    message: format!("unreadable rustc output: {}", text),
                });
                continue;
            }
        };
        let level = diagnostic.get("level").and_then(Json::str).unwrap_or("");
        let message = diagnostic.get("message").and_then(Json::str).unwrap_or("");
        if !level.starts_with("error") || message.starts_with("aborting due to") {
            continue;
        }
        let primary = diagnostic
            .get("spans")
            .and_then(Json::array)
            .and_then(|spans| {
                spans
                    .iter()
                    .find(|s| s.get("is_primary") == Some(&Json::Bool(true)))
            });
        let place = primary.map(|s| {
            let number = |key| s.get(key).and_then(Json::number).unwrap_or(0.0) as usize;
            (
                s.get("file_name").and_then(Json::str).unwrap_or(""),
                number("line_start"),
                number("column_start"),
            )
        });
        out.push(match place {
            Some((file, line, column)) if file == path => Diagnostic {
                line,
                column,
                message: message.to_string(),
            },
            // Elsewhere or nowhere: never expected, so show all that is known.
            Some((file, line, column)) => Diagnostic {
                line: 0,
                column: 0,
                message: format!("{}:{}:{}: {}", file, line, column, message),
            },
            None => Diagnostic {
                line: 0,
                column: 0,
                message: message.to_string(),
            },
        });
    }
    out
}

/// Just enough JSON for rustc's diagnostics.
#[derive(Debug, PartialEq)]
pub enum Json {
    Null,
    Bool(bool),
    Number(f64),
    String(String),
    Array(Vec<Json>),
    Object(Vec<(String, Json)>),
}

impl Json {
    pub fn parse(text: &str) -> Option<Json> {
        let mut p = JsonParser {
            s: text.as_bytes(),
            i: 0,
        };
        let v = p.value(0)?;
        p.ws();
        if p.i == p.s.len() {
            Some(v)
        } else {
            None
        }
    }

    pub fn get(&self, key: &str) -> Option<&Json> {
        match self {
            Json::Object(fields) => fields.iter().find(|(k, _)| k == key).map(|(_, v)| v),
            _ => None,
        }
    }

    pub fn str(&self) -> Option<&str> {
        match self {
            Json::String(s) => Some(s),
            _ => None,
        }
    }

    pub fn number(&self) -> Option<f64> {
        match self {
            Json::Number(n) => Some(*n),
            _ => None,
        }
    }

    pub fn array(&self) -> Option<&[Json]> {
        match self {
            Json::Array(a) => Some(a),
            _ => None,
        }
    }
}

struct JsonParser<'a> {
    s: &'a [u8],
    i: usize,
}

impl<'a> JsonParser<'a> {
    fn ws(&mut self) {
        while self.i < self.s.len() && matches!(self.s[self.i], b' ' | b'\t' | b'\n' | b'\r') {
            self.i += 1;
        }
    }

    fn eat(&mut self, lit: &str) -> bool {
        if self.s[self.i..].starts_with(lit.as_bytes()) {
            self.i += lit.len();
            true
        } else {
            false
        }
    }

    // rustc nests a handful of levels; the bound only keeps garbage harmless.
    fn value(&mut self, depth: usize) -> Option<Json> {
        if depth > 64 {
            return None;
        }
        self.ws();
        match *self.s.get(self.i)? {
            b'{' => {
                self.i += 1;
                let mut fields = Vec::new();
                self.ws();
                if self.eat("}") {
                    return Some(Json::Object(fields));
                }
                loop {
                    self.ws();
                    let key = self.string()?;
                    self.ws();
                    if !self.eat(":") {
                        return None;
                    }
                    fields.push((key, self.value(depth + 1)?));
                    self.ws();
                    if self.eat("}") {
                        return Some(Json::Object(fields));
                    }
                    if !self.eat(",") {
                        return None;
                    }
                }
            }
            b'[' => {
                self.i += 1;
                let mut items = Vec::new();
                self.ws();
                if self.eat("]") {
                    return Some(Json::Array(items));
                }
                loop {
                    items.push(self.value(depth + 1)?);
                    self.ws();
                    if self.eat("]") {
                        return Some(Json::Array(items));
                    }
                    if !self.eat(",") {
                        return None;
                    }
                }
            }
            b'"' => self.string().map(Json::String),
            _ if self.eat("null") => Some(Json::Null),
            _ if self.eat("true") => Some(Json::Bool(true)),
            _ if self.eat("false") => Some(Json::Bool(false)),
            _ => {
                let start = self.i;
                while self.i < self.s.len()
                    && matches!(
                        self.s[self.i],
                        b'-' | b'+' | b'.' | b'e' | b'E' | b'0'..=b'9'
                    )
                {
                    self.i += 1;
                }
                std::str::from_utf8(&self.s[start..self.i])
                    .ok()?
                    .parse()
                    .ok()
                    .map(Json::Number)
            }
        }
    }

    fn string(&mut self) -> Option<String> {
        if !self.eat("\"") {
            return None;
        }
        let mut out = Vec::new();
        loop {
            let c = *self.s.get(self.i)?;
            self.i += 1;
            match c {
                b'"' => return String::from_utf8(out).ok(),
                b'\\' => {
                    let e = *self.s.get(self.i)?;
                    self.i += 1;
                    let ch = match e {
                        b'n' => '\n',
                        b't' => '\t',
                        b'r' => '\r',
                        b'b' => '\u{8}',
                        b'f' => '\u{c}',
                        b'u' => {
                            let mut cp = self.hex4()?;
                            if (0xD800..0xDC00).contains(&cp) && self.eat("\\u") {
                                let low = self.hex4()?;
                                cp = 0x10000
                                    + ((cp - 0xD800) << 10)
                                    + (low.checked_sub(0xDC00)? & 0x3FF);
                            }
                            char::from_u32(cp)?
                        }
                        other => other as char, // `"`, `\\`, `/`
                    };
                    let mut buf = [0u8; 4];
                    out.extend_from_slice(ch.encode_utf8(&mut buf).as_bytes());
                }
                _ => out.push(c),
            }
        }
    }

    fn hex4(&mut self) -> Option<u32> {
        let digits = std::str::from_utf8(self.s.get(self.i..self.i + 4)?).ok()?;
        self.i += 4;
        u32::from_str_radix(digits, 16).ok()
    }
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
    // `//@ edition: 2015` at the start of a line picks another edition.
    let edition = source
        .lines()
        .find_map(|l| l.strip_prefix("//@ edition: "))
        .map(str::trim)
        .unwrap_or("2021");
    let output = Command::new(env!("TFWRAP_UI_RUSTC"))
        .arg(case)
        .args([
            "--edition",
            edition,
            "--crate-type",
            "lib",
            "--crate-name",
            "ui_case",
        ])
        .args([
            "--error-format",
            "json",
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
                      let s = \"no expectation here\";\n\
                      //~^ ERROR 2: two\\nlines\n";
        assert_eq!(
            parse_expectations(source),
            Ok(vec![
                d(1, 4, "first"),
                d(1, 12, "second: with a colon"),
                d(4, 2, "two\nlines")
            ])
        );
        let two_lines = "#[cold] //~ ERROR 1: first line\n\
                         //~+ second line  \n\
                         //~+ third\n\
                         fn f() {} //~ ERROR 4: other\n";
        assert_eq!(
            parse_expectations(two_lines),
            Ok(vec![
                d(1, 1, "first line\nsecond line\nthird"),
                d(4, 4, "other")
            ])
        );
        for bad in [
            "//~ ERROR x: m",
            "//~ ERROR 3 m",
            "//~ WARN 3: m",
            "//~^ ERROR 3: above line 1",
            "//~ ERROR 0: m",
            "//~+ continues nothing",
            "//~ ERROR 1: m\n\n//~+ not right below",
        ] {
            assert!(parse_expectations(bad).is_err(), "{}", bad);
        }
    }

    #[test]
    fn errors_from_json_diagnostics() {
        let span = |file: &str, line, col, primary| {
            format!(
                r#"{{"file_name":"{}","line_start":{},"column_start":{},"is_primary":{},"label":"a label"}}"#,
                file, line, col, primary
            )
        };
        let diag = |level: &str, message: &str, spans: &[String]| {
            format!(
                r#"{{"$message_type":"diagnostic","message":"{}","code":null,"level":"{}","spans":[{}],"children":[]}}"#,
                message,
                level,
                spans.join(",")
            )
        };
        let stderr = [
            diag(
                "error",
                "expected string literal",
                &[span("/t/c.rs", 3, 25, true)],
            ),
            diag(
                "error",
                "cannot find `f` \\u00e9\\ud83d\\ude00",
                &[span("/t/c.rs", 9, 1, false), span("/t/c.rs", 7, 5, true)],
            ),
            diag("warning", "unused import", &[span("/t/c.rs", 1, 5, true)]),
            diag("error", "elsewhere", &[span("/t/other.rs", 2, 1, true)]),
            diag("error", "aborting due to 3 previous errors", &[]),
            diag("error", "no place", &[]),
            "{\"truncated".to_string(),
            "plain text is ignored".to_string(),
        ]
        .join("\n");
        assert_eq!(
            parse_errors(&stderr, "/t/c.rs"),
            vec![
                d(3, 25, "expected string literal"),
                d(7, 5, "cannot find `f` \u{e9}\u{1f600}"),
                d(0, 0, "/t/other.rs:2:1: elsewhere"),
                d(0, 0, "no place"),
                d(0, 0, "unreadable rustc output: {\"truncated"),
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
