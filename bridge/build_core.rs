//! The C++ build that the build scripts share: bridge/build.rs (the proc
//! macro's core) and tools/expand/build.rs (tfwrap-expand).
//!
//! - The compiler is the host's, found as the `cc` crate finds it for a host
//!   build: the proc macro and the tool run on the machine that builds them,
//!   even when cargo cross-compiles.
//! - Always optimised, at a level chosen by where the time goes: the macro
//!   runs inside rustc, so the code that every expansion runs is built at
//!   -O1 (its speed matters in the user's debug builds), and the sources
//!   that run only for an attribute of their own, or once per call, at -Og
//!   in a file of their own: their compile time is paid in every clean
//!   build, their run time by few (bench/README.md).
//! - The sources are compiled as a few unity files, in parallel: each file
//!   alone would parse the same headers and optimise the same inline code
//!   again. How many files, and which sources share one, follows the jobs
//!   cargo gives the build script (fewer, larger files on fewer jobs) and
//!   the sources' sizes, nothing else.
//! - Objects are kept in a cache in the target directory, keyed by
//!   everything that went into them, so that a new `RUSTFLAGS` value (a new
//!   OUT_DIR) or another profile reuses them.

use std::collections::hash_map::DefaultHasher;
use std::env;
use std::ffi::OsString;
use std::fs;
use std::hash::{Hash, Hasher};
use std::io::{self, Write};
use std::path::{Path, PathBuf};
use std::process::{self, Command};
use std::time::{Duration, SystemTime};

/// One static archive of C++ sources, linked into the package being built.
pub struct Library<'a> {
    /// The repository's root: the include directory, and what paths are relative to.
    pub root: PathBuf,
    /// The archive's name (`lib<name>.a`).
    pub name: &'a str,
    /// The sources, in layers from the lowest: each part may include the
    /// headers of its own directories and of the parts before it, and is
    /// compiled as unity files of its own. A part that two libraries list
    /// alike compiles once for both (the object cache).
    pub parts: &'a [Part<'a>],
    /// Whether the sources get `-DTFWRAP_RUST_MINOR=<minor>`, the minor
    /// version of the rustc that runs the build (the one that will load
    /// the macro), after `-I` and before the part's flags.
    pub rust_minor: bool,
}

/// Sources compiled together, as unity files of their own.
pub struct Part<'a> {
    /// Directories whose `.cpp` files belong to the part.
    pub dirs: &'a [&'a str],
    /// Sources in `dirs` that the part leaves out.
    pub skip: &'a [&'a str],
    /// Flags after the common ones and before `CXXFLAGS`.
    pub flags: &'a [String],
}

// Objects in the cache not used by this build, beyond this many, are removed
// (oldest first): enough for both packages' unity files and a few edits.
const CACHE_KEEP: usize = 40;

/// Compiles the library into OUT_DIR and tells cargo to link it, with the
/// C++ standard library.
pub fn build(lib: &Library) {
    let root = &lib.root;
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR"));
    let host = env::var("HOST").unwrap_or_default();
    let mut tool = Toolchain::find(&host);
    refuse_msvc(&tool, &host);
    // The compiler's and rustc's versions go into the flags and the keys;
    // both are asked at once, and answer while the sources are read.
    let cxx_version = ask_version(tool.command());
    let rustc_version = if lib.rust_minor {
        let rustc = env::var_os("RUSTC").unwrap_or_else(|| OsString::from("rustc"));
        ask_version(Command::new(rustc))
    } else {
        None
    };

    // Cargo's job count: how many files compile at once, and so how the
    // sources are grouped (plan).
    let jobs = match env::var("NUM_JOBS")
        .ok()
        .and_then(|n| n.parse::<u64>().ok())
    {
        Some(n) => n as usize,
        None => std::thread::available_parallelism().map_or(1, |n| n.get()),
    }
    .max(1);
    // Each part: its sources' texts, its headers' hash, and its plan.
    let mut planned = Vec::new();
    let mut header_dirs: Vec<PathBuf> = Vec::new();
    for part in lib.parts {
        let sources = part_sources(root, part, &mut header_dirs);
        let mut texts = Vec::new();
        let mut costs = Vec::new();
        for src in &sources {
            let text = read(src);
            costs.push((is_cold(src), statements(&text)));
            texts.push(text);
        }
        // The headers this part may see: its own directories' and the lower parts'.
        let headers = hash_headers(&header_dirs);
        let files = plan(&costs, jobs);
        planned.push((sources, texts, headers, files));
    }

    tool.learn(&answer(cxx_version));
    let mut rust_minor = Vec::new();
    if rustc_version.is_some() {
        if let Some(minor) = rustc_minor(&answer(rustc_version)) {
            rust_minor.push(format!("-DTFWRAP_RUST_MINOR={}", minor));
        }
    }
    let mut units = Vec::new();
    for (p, (sources, texts, headers, files)) in planned.into_iter().enumerate() {
        for (u, file) in files.into_iter().enumerate() {
            let mut flags = tool.flags.clone();
            flags.extend_from_slice(&level_flags(file.level, tool.gcc));
            flags.push(format!("-I{}", root.display()));
            flags.extend_from_slice(&rust_minor);
            flags.extend_from_slice(lib.parts[p].flags);
            flags.extend_from_slice(&tool.extra_flags);
            let text = unity_text(&sources, &file.members);
            let path = out_dir.join(format!("core-{}-{}.cpp", p, u));
            write_if_changed(&path, &text);
            let mut key = Key::new();
            key.add(&tool.identity);
            key.add(&flags);
            key.add(&text);
            key.add(&headers);
            for &i in &file.members {
                key.add(&texts[i]);
            }
            units.push(Unit {
                source: path,
                object: out_dir.join(format!("core-{}-{}.o", p, u)),
                flags,
                key: key.hex(),
            });
        }
    }

    let cache = cache_dir(&out_dir);
    compile_all(&tool, &units, jobs, cache.as_deref());
    archive(&tool, lib.name, &units, &out_dir);
    if let Some(cache) = &cache {
        prune(cache, &units);
    }

    println!("cargo:rustc-link-search=native={}", out_dir.display());
    println!("cargo:rustc-link-lib=static={}", lib.name);
    if !tool.stdlib.is_empty() {
        println!("cargo:rustc-link-lib=dylib={}", tool.stdlib);
    }
}

// ---- The toolchain -------------------------------------------------------

struct Toolchain {
    /// The compiler and the arguments that its variable put before ours
    /// (`CXX="ccache g++"`).
    cxx: Vec<OsString>,
    /// Which variable named it, for messages.
    cxx_from: String,
    flags: Vec<String>,
    extra_flags: Vec<String>,
    ar: OsString,
    stdlib: String,
    /// What the cache keys on: the compiler's path and its `--version`, and
    /// the variables that change what it reads.
    identity: String,
    /// GCC itself, which takes GCC's tuning flags (clang warns on them).
    gcc: bool,
}

impl Toolchain {
    fn find(host: &str) -> Toolchain {
        let (cxx, cxx_from) = match host_var(host, "CXX") {
            Some((name, value)) => (split_command(&value), name),
            None => (vec![OsString::from("c++")], "the default".to_string()),
        };
        let extra_flags = match host_var(host, "CXXFLAGS") {
            Some((_, v)) => words(&v.to_string_lossy()),
            None => Vec::new(),
        };
        let ar = match host_var(host, "AR") {
            Some((_, v)) => v,
            None => OsString::from("ar"),
        };
        let stdlib = match host_var(host, "CXXSTDLIB") {
            Some((_, v)) => v.to_string_lossy().into_owned(),
            None => {
                let os = env::var("CARGO_CFG_TARGET_OS").unwrap_or_default();
                if os == "macos" || os == "ios" || os == "freebsd" || os == "openbsd" {
                    "c++".to_string()
                } else {
                    "stdc++".to_string()
                }
            }
        };
        let flags = vec![
            "-std=c++20".to_string(),
            "-fPIC".to_string(),
            "-DNDEBUG".to_string(),
        ];
        Toolchain {
            cxx,
            cxx_from,
            flags,
            extra_flags,
            ar,
            stdlib,
            identity: String::new(),
            gcc: false,
        }
    }

    // What the compiler's `--version` tells: GCC or not, and its identity.
    fn learn(&mut self, about: &str) {
        self.gcc = is_gcc(about);
        let first = about.lines().next().unwrap_or("").trim();
        self.identity = format!("{:?}\n{}", self.cxx, first);
        // What else changes the compiler's output without changing its flags.
        for var in [
            "CPATH",
            "CPLUS_INCLUDE_PATH",
            "SDKROOT",
            "MACOSX_DEPLOYMENT_TARGET",
        ] {
            if let Some(value) = env::var_os(var) {
                self.identity
                    .push_str(&format!("\n{}={}", var, value.to_string_lossy()));
            }
        }
    }

    fn command(&self) -> Command {
        let mut cmd = Command::new(&self.cxx[0]);
        cmd.args(&self.cxx[1..]);
        cmd
    }

    fn display(&self) -> String {
        let mut text = String::new();
        for (i, word) in self.cxx.iter().enumerate() {
            if i > 0 {
                text.push(' ');
            }
            text.push_str(&word.to_string_lossy());
        }
        text
    }

    // The compiler's own first line about itself (`g++ (Debian 12.2.0-14) 12.2.0`).
    fn version(&self) -> Option<String> {
        let about = self.about()?;
        about.lines().next().map(|l| l.trim().to_string())
    }

    // All that `--version` prints.
    fn about(&self) -> Option<String> {
        let child = ask_version(self.command())?;
        Some(answer(Some(child)))
    }
}

// The program asked for its `--version`, which it prints while the caller
// goes on; None if it cannot run.
fn ask_version(mut cmd: Command) -> Option<process::Child> {
    cmd.arg("--version")
        .stdin(process::Stdio::null())
        .stdout(process::Stdio::piped())
        .stderr(process::Stdio::piped())
        .spawn()
        .ok()
}

// What it printed: its output, or its errors if it printed nothing else;
// empty if it did not run.
fn answer(child: Option<process::Child>) -> String {
    let out = match child.and_then(|c| c.wait_with_output().ok()) {
        Some(out) => out,
        None => return String::new(),
    };
    let text = String::from_utf8_lossy(&out.stdout);
    let text = if text.trim().is_empty() {
        String::from_utf8_lossy(&out.stderr)
    } else {
        text
    };
    text.into_owned()
}

// `rustc 1.95.0 (…)` gives 95.
fn rustc_minor(version: &str) -> Option<u64> {
    let version = version.split_whitespace().nth(1)?;
    let mut parts = version.split('.');
    if parts.next()? != "1" {
        return None;
    }
    parts.next()?.parse::<u64>().ok()
}

// GCC by what its `--version` says, whatever the program's name (`c++`,
// `x86_64-w64-mingw32-g++`, `ccache g++`): its copyright line. Clang and the
// compilers built on it name clang instead, and some print a GCC
// compatibility note, so clang wins. A miss costs compile time only: the
// flag is left out, or clang warns and ignores it.
fn is_gcc(about: &str) -> bool {
    find(about, "Free Software Foundation").is_some()
        && find(&about.to_ascii_lowercase(), "clang").is_none()
}

// `cl` or `clang-cl`, as the program named last: `ccache cl` is still cl.
fn names_msvc(cxx: &[OsString]) -> bool {
    let mut program = String::new();
    for word in cxx.iter().rev() {
        let word = word.to_string_lossy().to_ascii_lowercase();
        if !word.starts_with('-') {
            program = word;
            break;
        }
    }
    // Either separator: a Windows path names the program on any host.
    let name = program.rsplit(['/', '\\']).next().unwrap_or("");
    let stem = name.strip_suffix(".exe").unwrap_or(name);
    stem == "cl" || stem == "clang-cl"
}

// The variable as the `cc` crate reads it for a host build: `VAR_<host>`,
// `VAR_<host with underscores>`, `HOST_VAR`, then `VAR`. Each is watched.
fn host_var(host: &str, var: &str) -> Option<(String, OsString)> {
    for name in host_var_names(host, var) {
        println!("cargo:rerun-if-env-changed={}", name);
    }
    first_set(host, var, |name| env::var_os(name))
}

fn host_var_names(host: &str, var: &str) -> [String; 4] {
    [
        format!("{}_{}", var, host),
        format!("{}_{}", var, underscores(host)),
        format!("HOST_{}", var),
        var.to_string(),
    ]
}

fn underscores(host: &str) -> String {
    let mut out = String::new();
    for c in host.chars() {
        out.push(if c == '-' { '_' } else { c });
    }
    out
}

// The first of the names that is set and not empty, with its name.
fn first_set(
    host: &str,
    var: &str,
    get: impl Fn(&str) -> Option<OsString>,
) -> Option<(String, OsString)> {
    for name in host_var_names(host, var) {
        if let Some(value) = get(&name) {
            if !value.is_empty() {
                return Some((name, value));
            }
        }
    }
    None
}

// A path that exists is one program, spaces and all; otherwise words.
fn split_command(value: &OsString) -> Vec<OsString> {
    if Path::new(value).is_file() {
        return vec![value.clone()];
    }
    let mut program = Vec::new();
    for word in words(&value.to_string_lossy()) {
        program.push(OsString::from(word));
    }
    if program.is_empty() {
        program.push(OsString::from("c++"));
    }
    program
}

fn words(text: &str) -> Vec<String> {
    let mut words = Vec::new();
    for word in text.split_whitespace() {
        words.push(word.to_string());
    }
    words
}

// The core is built with GCC-style flags and linked with a GNU-style C++
// library; MSVC takes neither, so say so before its first cryptic error.
fn refuse_msvc(tool: &Toolchain, host: &str) {
    let msvc_host = env::var("CARGO_CFG_TARGET_ENV").map_or(false, |e| e == "msvc");
    if names_msvc(&tool.cxx) || msvc_host {
        fail(&format!(
            "tfwrap's C++ core builds with g++ or clang and a GNU-style toolchain; MSVC is not supported (host {}, compiler `{}` from {}); on Windows, the x86_64-pc-windows-gnu Rust toolchain with MinGW-w64's g++ is the one to try",
            host,
            tool.display(),
            tool.cxx_from
        ));
    }
}

// Run only when a unit failed: if the compiler cannot build three lines of
// C++20, that is the message, not the errors of the sources.
fn probe_cxx20(tool: &Toolchain, dir: &Path) -> Result<(), String> {
    let src = dir.join("cxx20_probe.cpp");
    let text = "#include <compare>\n\
                template <class T> concept Ordered = requires(T a) { a <=> a; };\n\
                static_assert(Ordered<int> && __cplusplus >= 202002L);\n";
    fs::write(&src, text).map_err(|e| format!("cannot write {}: {}", src.display(), e))?;
    let out = tool
        .command()
        .args(&tool.flags)
        .args(&tool.extra_flags)
        .arg("-fsyntax-only")
        .arg(&src)
        .output();
    match out {
        Ok(o) if o.status.success() => Ok(()),
        Ok(o) => {
            let mut first = String::new();
            for line in String::from_utf8_lossy(&o.stderr).lines().take(3) {
                if !first.is_empty() {
                    first.push('\n');
                }
                first.push_str(line);
            }
            Err(format!(
                "tfwrap needs a C++20 compiler (tested: g++ 12 and clang 14); `{}` ({}, from {}) did not compile a three-line C++20 test:\n{}\nSet CXX (or HOST_CXX) to a newer compiler, or check CXXFLAGS",
                tool.display(),
                tool.version().unwrap_or_else(|| "version unknown".to_string()),
                tool.cxx_from,
                first
            ))
        }
        Err(e) => Err(format!("cannot run `{}`: {}", tool.display(), e)),
    }
}

// ---- Sources and unity files ---------------------------------------------

fn part_sources(root: &Path, part: &Part, header_dirs: &mut Vec<PathBuf>) -> Vec<PathBuf> {
    let mut sources = Vec::new();
    for dir in part.dirs {
        let dir = root.join(dir);
        // A directory's own change notices files being added or removed.
        println!("cargo:rerun-if-changed={}", dir.display());
        for path in list_dir(&dir) {
            match path.extension().and_then(|e| e.to_str()) {
                Some("cpp") if !ends_with_any(&path, part.skip) => sources.push(path),
                _ => {}
            }
        }
        if !header_dirs.contains(&dir) {
            header_dirs.push(dir);
        }
    }
    for src in &sources {
        println!("cargo:rerun-if-changed={}", src.display());
    }
    sort_paths(&mut sources);
    sources
}

fn list_dir(dir: &Path) -> Vec<PathBuf> {
    let entries = fs::read_dir(dir)
        .unwrap_or_else(|e| fail(&format!("cannot read {}: {}", dir.display(), e)));
    let mut paths = Vec::new();
    for entry in entries.flatten() {
        paths.push(entry.path());
    }
    sort_paths(&mut paths);
    paths
}

// Every header and table of the directories, watched and hashed.
fn hash_headers(dirs: &[PathBuf]) -> String {
    let mut key = Key::new();
    for dir in dirs {
        for path in list_dir(dir) {
            if matches!(
                path.extension().and_then(|e| e.to_str()),
                Some("h") | Some("def")
            ) {
                println!("cargo:rerun-if-changed={}", path.display());
                key.add(&path.to_string_lossy());
                key.add(&read(&path));
            }
        }
    }
    key.hex()
}

// What a source costs to compile, as the same number on every machine: its
// statements (`;` outside comments and literals; a table of numbers is
// cheap, however large), plus the fixed cost of a file.
fn statements(text: &str) -> u64 {
    let bytes = text.as_bytes();
    let mut n = 40;
    let mut i = 0;
    while i < bytes.len() {
        match bytes[i] {
            b'/' if bytes.get(i + 1) == Some(&b'/') => {
                while i < bytes.len() && bytes[i] != b'\n' {
                    i += 1;
                }
            }
            b'/' if bytes.get(i + 1) == Some(&b'*') => {
                i += 2;
                while i + 1 < bytes.len() && !(bytes[i] == b'*' && bytes[i + 1] == b'/') {
                    i += 1;
                }
                i += 1;
            }
            // Raw strings are rare in the core and hold no quotes that matter here.
            q @ (b'"' | b'\'') => {
                i += 1;
                while i < bytes.len() && bytes[i] != q && bytes[i] != b'\n' {
                    i += if bytes[i] == b'\\' { 2 } else { 1 };
                }
            }
            b';' => n += 1,
            _ => {}
        }
        i += 1;
    }
    n
}

// The level of the sources that every expansion runs (the wire, the token
// model, the parser, printing, the function rewriter): at -Og their inline
// code stays calls, and a check of many annotated functions pays for it.
const HOT_LEVEL: &str = "-O1";
// The level of the sources that run only for an attribute of their own or
// once per call: a third cheaper to compile than at -O1, at a run time that
// no common expansion feels (bench/README.md).
const COLD_LEVEL: &str = "-Og";
// With GCC, the hot files inline less than -O1 would: a tenth less to
// compile, at a run time that a check of many annotated functions barely
// feels (bench/README.md). Clang takes no such flag (it warns), and its own
// inliner was not measured.
const HOT_GCC_FLAGS: &[&str] = &["-finline-limit=20"];

// The flags of a unity file at `level`: part of its flags, so of its cache key.
fn level_flags(level: &str, gcc: bool) -> Vec<String> {
    let mut flags = vec![level.to_string()];
    if gcc && level == HOT_LEVEL {
        for flag in HOT_GCC_FLAGS {
            flags.push(flag.to_string());
        }
    }
    flags
}

// Those sources, by path from the root; any other source, a new one too, is hot.
const COLD: &[&str] = &[
    "src/dispatch_rules.cpp",
    "src/dispatch_emit.cpp",
    "src/specialize.cpp",
    "src/levels.cpp",
    "src/lib.cpp",
    "src/refusals.cpp",
    "syntax/unicode.cpp",
];

fn is_cold(src: &Path) -> bool {
    ends_with_any(src, COLD)
}

fn ends_with_any(path: &Path, tails: &[&str]) -> bool {
    for tail in tails {
        if path.ends_with(tail) {
            return true;
        }
    }
    false
}

// What a unity file costs to compile, in microseconds of CPU at 4 G
// instructions a second (g++ 12): a part for the file itself (its headers
// parsed, and the inline code its sources share optimised, again in every
// file) and a part per statement. Fitted on the instructions of the unity
// files of the 2- and 6-job plans (bench/README.md); only the ratios matter.
const HOT_FILE_US: u64 = 395_000;
const HOT_STATEMENT_US: u64 = 1_078;
const COLD_FILE_US: u64 = 276_000;
const COLD_STATEMENT_US: u64 = 1_190;

// Two planned paths count as equal within 1/PATH_SLACK of the shorter: the
// model misses single files by more than that, and a file more surely
// costs its share of CPU (and, on a busy machine, slows the others).
const PATH_SLACK: u64 = 10;

/// A planned unity file: its level, its members (indices into the part's
/// sources, ascending) and its modelled cost.
#[cfg_attr(test, derive(Debug, PartialEq))]
struct Planned {
    level: &'static str,
    members: Vec<usize>,
    cost: u64,
}

// The unity files of a part, in the order to compile them, for `jobs`
// compiles at once. `sources` are (cold, statements) in path order. The
// cold sources compile at their level in files of their own, when there are
// both kinds; sources of one kind compile hot.
//
// Two files of one level compiled one after the other by the same job
// would cost less as one file, so a job compiles at most one hot and one
// cold file: for each count of hot files (1..=jobs) and of cold files
// (1..=jobs), the files share the jobs (two on a job only where there are
// more files than jobs), the sources go costliest first to the file whose
// job has the least to do, and the compile is simulated as compile_all runs
// it. The plan kept is the one of the shortest path, and of the least CPU
// among paths equal to it (PATH_SLACK). It depends on the sources and the
// job count alone: the same build on the same machine gets the same unity
// files, and so the same cache keys.
fn plan(sources: &[(bool, u64)], jobs: usize) -> Vec<Planned> {
    let jobs = jobs.max(1);
    let mut cold = 0;
    for source in sources {
        if source.0 {
            cold += 1;
        }
    }
    let split = cold > 0 && cold < sources.len();
    let hot = if split {
        sources.len() - cold
    } else {
        sources.len()
    };
    let cold = if split { cold } else { 0 };
    // (path, CPU, files) of each candidate.
    let mut candidates = Vec::new();
    let mut shortest = u64::MAX;
    for h in 1..=hot.min(jobs) {
        for c in (if split { 1 } else { 0 })..=cold.min(jobs) {
            let files = layout(sources, split, h, c, jobs);
            let path = simulate(&files, jobs);
            let mut cpu = 0;
            for f in &files {
                cpu += f.cost;
            }
            shortest = shortest.min(path);
            candidates.push((path, cpu, files));
        }
    }
    let mut best = Vec::new();
    let mut least = u64::MAX;
    for (path, cpu, files) in candidates {
        if path <= shortest + shortest / PATH_SLACK && cpu < least {
            least = cpu;
            best = files;
        }
    }
    best
}

// `h` hot and `c` cold files on min(jobs, h + c) jobs: hot file i on job i,
// the first cold files beside the hot ones where the jobs run out, the
// others on jobs of their own. Empty files are left out.
fn layout(sources: &[(bool, u64)], split: bool, h: usize, c: usize, jobs: usize) -> Vec<Planned> {
    let used = (h + c).min(jobs);
    let shared = h + c - used;
    // Each file's job and cost, and each job's load.
    let mut job_of = Vec::new();
    let mut cost = Vec::new();
    let mut load = vec![0u64; used];
    for i in 0..h + c {
        let job = if i < h {
            i
        } else if i - h < shared {
            i - h
        } else {
            i - shared
        };
        let file_us = if i < h { HOT_FILE_US } else { COLD_FILE_US };
        job_of.push(job);
        cost.push(file_us);
        load[job] += file_us;
    }
    // Costliest first; equal costs in path order.
    let mut by_cost = Vec::new();
    for (i, &(cold, n)) in sources.iter().enumerate() {
        let rate = if split && cold {
            COLD_STATEMENT_US
        } else {
            HOT_STATEMENT_US
        };
        by_cost.push((n * rate, i));
    }
    sort(&mut by_cost, |a, b| a.0 > b.0 || (a.0 == b.0 && a.1 < b.1));
    // All u64, so that the script compiles one `vec!` of them.
    let mut file_of = vec![0u64; sources.len()];
    let mut members = vec![0u64; h + c];
    for &(n, src) in &by_cost {
        let (first, end) = if split && sources[src].0 {
            (h, h + c)
        } else {
            (0, h)
        };
        let mut pick = first;
        for f in first..end {
            if load[job_of[f]] < load[job_of[pick]] {
                pick = f;
            }
        }
        load[job_of[pick]] += n;
        cost[pick] += n;
        members[pick] += 1;
        file_of[src] = pick as u64;
    }
    // Compile order: each job's costlier file, costliest first; then the
    // second files, the one whose job frees first first.
    let mut firsts = Vec::new();
    let mut seconds = Vec::new();
    for job in 0..used {
        let mut on = [usize::MAX; 2];
        for f in 0..h + c {
            if job_of[f] == job && members[f] > 0 {
                on[if on[0] == usize::MAX { 0 } else { 1 }] = f;
            }
        }
        if on[1] == usize::MAX {
            if on[0] != usize::MAX {
                firsts.push((cost[on[0]], on[0]));
            }
            continue;
        }
        let (big, small) = if cost[on[1]] > cost[on[0]] {
            (on[1], on[0])
        } else {
            (on[0], on[1])
        };
        firsts.push((cost[big], big));
        seconds.push((u64::MAX - cost[big], small));
    }
    sort(&mut firsts, |a, b| a.0 > b.0 || (a.0 == b.0 && a.1 < b.1));
    sort(&mut seconds, |a, b| a.0 > b.0 || (a.0 == b.0 && a.1 < b.1));
    firsts.extend_from_slice(&seconds);
    let mut planned = Vec::new();
    for &(_, f) in &firsts {
        let mut file = Planned {
            level: if f < h { HOT_LEVEL } else { COLD_LEVEL },
            members: Vec::new(),
            cost: cost[f],
        };
        for (src, &of) in file_of.iter().enumerate() {
            if of == f as u64 {
                file.members.push(src);
            }
        }
        planned.push(file);
    }
    planned
}

// The modelled wall time of compiling the files in order, each as soon as
// one of `jobs` is free (as compile_all does).
fn simulate(files: &[Planned], jobs: usize) -> u64 {
    let mut free = vec![0u64; jobs.max(1)];
    for f in files {
        let mut j = 0;
        for k in 1..free.len() {
            if free[k] < free[j] {
                j = k;
            }
        }
        free[j] += f.cost;
    }
    let mut end = 0;
    for t in free {
        end = end.max(t);
    }
    end
}

// The same sources give the same text in any library, so that the cache shares their object.
fn unity_text(sources: &[PathBuf], members: &[usize]) -> String {
    let mut text =
        String::from("// Generated by the build script: one unity file of the C++ core.\n");
    for &i in members {
        text.push_str(&format!("#include \"{}\"\n", sources[i].display()));
    }
    text
}

// ---- Compiling, with the cache -------------------------------------------

struct Unit {
    source: PathBuf,
    object: PathBuf,
    flags: Vec<String>,
    key: String,
}

// Two SipHash values of everything fed in: 128 bits, so that keys do not collide.
struct Key(DefaultHasher, DefaultHasher);

impl Key {
    fn new() -> Key {
        let mut second = DefaultHasher::new();
        0x7466_7772_6170u64.hash(&mut second);
        Key(DefaultHasher::new(), second)
    }
    fn add<T: Hash + ?Sized>(&mut self, value: &T) {
        value.hash(&mut self.0);
        value.hash(&mut self.1);
    }
    fn hex(&self) -> String {
        format!("{:016x}{:016x}", self.0.finish(), self.1.finish())
    }
}

// `TFWRAP_CXX_CACHE` names a cache to share between target directories (CI
// sets one for all its builds). Otherwise OUT_DIR is
// `<target>/<profile>/build/<package>-<hash>/out`, and the cache is
// `<target>/tfwrap-cxx-cache`, shared by this package's build script runs
// (one per RUSTFLAGS value) and by the profiles (the core is built alike in
// all of them). Another layout gets no cache.
fn cache_dir(out_dir: &Path) -> Option<PathBuf> {
    println!("cargo:rerun-if-env-changed=TFWRAP_CXX_CACHE");
    let cache = match env::var_os("TFWRAP_CXX_CACHE").filter(|v| !v.is_empty()) {
        Some(dir) => PathBuf::from(dir),
        None => target_cache_dir(out_dir)?,
    };
    fs::create_dir_all(&cache).ok()?;
    Some(cache)
}

fn target_cache_dir(out_dir: &Path) -> Option<PathBuf> {
    let build = out_dir.parent()?.parent()?;
    if out_dir.file_name()? != "out" || build.file_name()? != "build" {
        return None;
    }
    Some(build.parent()?.parent()?.join("tfwrap-cxx-cache"))
}

// The compiles run as child processes, at most `jobs` at once, polled: no
// threads in the build script, whose own compile comes before any C++.
fn compile_all(tool: &Toolchain, units: &[Unit], jobs: usize, cache: Option<&Path>) {
    let jobs = jobs.clamp(1, units.len().max(1));
    for unit in units {
        let _ = fs::remove_file(&unit.object);
    }
    // Units not started yet, in order, and since when each has found its
    // object locked by another build.
    let mut waiting: Vec<(usize, Option<SystemTime>)> = Vec::new();
    for i in 0..units.len() {
        waiting.push((i, None));
    }
    let mut running: Vec<Running> = Vec::new();
    let mut failures: Vec<String> = Vec::new();
    while !waiting.is_empty() || !running.is_empty() {
        let mut i = 0;
        while i < waiting.len() && running.len() < jobs {
            let unit = &units[waiting[i].0];
            match claim(unit, cache, &mut waiting[i].1) {
                Claim::Done => {
                    waiting.remove(i);
                }
                Claim::Busy => i += 1,
                Claim::Compile(lock) => {
                    waiting.remove(i);
                    match start(tool, unit) {
                        Ok(child) => running.push(Running { unit, child, lock }),
                        Err(none) => {
                            if let Some(lock) = &lock {
                                let _ = fs::remove_file(lock);
                            }
                            match none {
                                Some(msg) => failures.push(msg),
                                None => no_compiler(tool, &running),
                            }
                        }
                    }
                }
            }
        }
        let mut finished = false;
        let mut k = 0;
        while k < running.len() {
            match running[k].child.try_wait() {
                Ok(None) => k += 1,
                done => {
                    let run = running.swap_remove(k);
                    let ok = done.map(|status| status.map_or(false, |s| s.success()));
                    if let Err(msg) = finish(tool, run, ok, cache) {
                        failures.push(msg);
                    }
                    finished = true;
                }
            }
        }
        if !finished {
            std::thread::sleep(Duration::from_millis(10));
        }
    }
    if !failures.is_empty() {
        let dir = units[0].object.parent().unwrap_or_else(|| Path::new("."));
        if let Err(msg) = probe_cxx20(tool, dir) {
            fail(&msg);
        }
        let stderr = io::stderr();
        let mut err = stderr.lock();
        for msg in &failures {
            let _ = writeln!(err, "{}", msg);
        }
        fail(&format!(
            "{} C++ unity file(s) failed to compile with `{}` (errors above)",
            failures.len(),
            tool.display()
        ));
    }
}

fn no_compiler(tool: &Toolchain, running: &[Running]) -> ! {
    for run in running {
        if let Some(lock) = &run.lock {
            let _ = fs::remove_file(lock);
        }
    }
    fail(&format!(
        "tfwrap needs a C++20 compiler to build and `{}` (from {}) was not found: install g++ or clang (on Debian: `apt-get install g++`), or set CXX to your compiler",
        tool.display(),
        tool.cxx_from
    ));
}

struct Running<'a> {
    unit: &'a Unit,
    child: process::Child,
    // The cache's lock on this unit's key, held until its object is in the cache.
    lock: Option<PathBuf>,
}

enum Claim {
    // The object came from the cache.
    Done,
    // Another build holds the key's lock: ask again later.
    Busy,
    // To compile, holding the key's lock if there is a cache.
    Compile(Option<PathBuf>),
}

// From the cache when it has the key; otherwise this build compiles it, and
// gives it to the cache. A build script running beside this one (the other
// package) that needs the same object waits for it rather than compile it
// twice.
fn claim(unit: &Unit, cache: Option<&Path>, busy_since: &mut Option<SystemTime>) -> Claim {
    let cache = match cache {
        Some(c) => c,
        None => return Claim::Compile(None),
    };
    if link_or_copy(&cache.join(format!("{}.o", unit.key)), &unit.object) {
        return Claim::Done;
    }
    let lock = cache.join(format!("{}.lock", unit.key));
    let created = fs::OpenOptions::new()
        .write(true)
        .create_new(true)
        .open(&lock);
    if created.is_ok() {
        return Claim::Compile(Some(lock));
    }
    // Held by another build, or left by one that was killed: wait as long
    // as a compile may take, then compile anyway.
    let since = *busy_since.get_or_insert_with(SystemTime::now);
    if since.elapsed().unwrap_or_default() > Duration::from_secs(120) {
        return Claim::Compile(None);
    }
    Claim::Busy
}

fn link_or_copy(from: &Path, to: &Path) -> bool {
    if !from.is_file() {
        return false;
    }
    fs::hard_link(from, to).is_ok() || fs::copy(from, to).is_ok()
}

// The compiler's messages go to a file beside the object: a pipe that
// nobody reads while it runs could fill and stall it.
fn diagnostics_path(unit: &Unit) -> PathBuf {
    unit.object.with_extension("stderr")
}

// Err(None): the compiler does not exist.
fn start(tool: &Toolchain, unit: &Unit) -> Result<process::Child, Option<String>> {
    let path = diagnostics_path(unit);
    let file = fs::File::create(&path)
        .map_err(|e| Some(format!("cannot write {}: {}", path.display(), e)))?;
    let spawned = tool
        .command()
        .args(&unit.flags)
        .arg("-c")
        .arg(&unit.source)
        .arg("-o")
        .arg(&unit.object)
        .stdin(process::Stdio::null())
        .stdout(process::Stdio::null())
        .stderr(file)
        .spawn();
    match spawned {
        Ok(child) => Ok(child),
        Err(e) if e.kind() == io::ErrorKind::NotFound => Err(None),
        Err(e) => Err(Some(format!("cannot run `{}`: {}", tool.display(), e))),
    }
}

// The compile's end: its warnings passed on, its object given to the cache.
fn finish(
    tool: &Toolchain,
    run: Running,
    status: io::Result<bool>,
    cache: Option<&Path>,
) -> Result<(), String> {
    let unit = run.unit;
    let diagnostics = fs::read(diagnostics_path(unit)).unwrap_or_default();
    let diagnostics = String::from_utf8_lossy(&diagnostics);
    let result = match status {
        Ok(true) => {
            for line in diagnostics.lines() {
                if find(line, "warning:").is_some() {
                    println!("cargo:warning={}", line);
                }
            }
            Ok(())
        }
        Ok(false) => Err(format!(
            "error compiling {}:\n{}",
            unit.source.display(),
            diagnostics
        )),
        Err(e) => Err(format!("cannot wait for `{}`: {}", tool.display(), e)),
    };
    if let (Some(lock), Some(cache)) = (&run.lock, cache) {
        if result.is_ok() {
            // Whole or not at all: a reader never sees half an object.
            let cached = cache.join(format!("{}.o", unit.key));
            let tmp = cache.join(format!("{}.tmp{}", unit.key, process::id()));
            if fs::copy(&unit.object, &tmp).is_ok() && fs::rename(&tmp, &cached).is_err() {
                let _ = fs::remove_file(&tmp);
            }
        }
        let _ = fs::remove_file(lock);
    }
    result
}

fn archive(tool: &Toolchain, name: &str, units: &[Unit], out_dir: &Path) {
    let lib = out_dir.join(format!("lib{}.a", name));
    // `ar` only adds and replaces members: start afresh so no stale object stays.
    let _ = fs::remove_file(&lib);
    let mut ar = Command::new(&tool.ar);
    ar.arg("crs").arg(&lib);
    for unit in units {
        ar.arg(&unit.object);
    }
    let status = ar.status();
    let ar = tool.ar.to_string_lossy();
    match status {
        Ok(s) if s.success() => {}
        Ok(s) => fail(&format!("`{}` failed to build {} ({})", ar, lib.display(), s)),
        Err(e) => fail(&format!(
            "cannot run `{}` ({}): install binutils (on Debian: `apt-get install binutils`), or set AR to your archiver",
            ar, e
        )),
    }
}

// The oldest objects beyond CACHE_KEEP go, never one this build used.
fn prune(cache: &Path, units: &[Unit]) {
    let mut old: Vec<(SystemTime, PathBuf)> = Vec::new();
    'paths: for path in list_dir(cache) {
        if path.extension().map_or(true, |e| e != "o") {
            continue;
        }
        for unit in units {
            if path.file_stem().map_or(false, |s| s == unit.key.as_str()) {
                continue 'paths;
            }
        }
        let modified = fs::metadata(&path).and_then(|m| m.modified());
        old.push((modified.unwrap_or(SystemTime::UNIX_EPOCH), path));
    }
    if old.len() + units.len() <= CACHE_KEEP {
        return;
    }
    sort(&mut old, |a, b| a < b);
    let excess = old.len() + units.len() - CACHE_KEEP;
    for (_, path) in old.into_iter().take(excess) {
        let _ = fs::remove_file(path);
    }
}

// ---- Small helpers -------------------------------------------------------

/// Where `needle` starts in `hay`: a plain loop, as the standard search
/// compiles a two-way searcher into the script (a tenth of its code).
pub fn find(hay: &str, needle: &str) -> Option<usize> {
    let (hay, needle) = (hay.as_bytes(), needle.as_bytes());
    let mut at = 0;
    while at + needle.len() <= hay.len() {
        if &hay[at..at + needle.len()] == needle {
            return Some(at);
        }
        at += 1;
    }
    None
}

// An insertion sort: the lists are a few dozen paths at most, and the
// standard sort, compiled for each element type, was a tenth of the code
// that rustc generated for this script.
fn sort<T>(v: &mut [T], less: fn(&T, &T) -> bool) {
    for i in 1..v.len() {
        let mut j = i;
        while j > 0 && less(&v[j], &v[j - 1]) {
            v.swap(j, j - 1);
            j -= 1;
        }
    }
}

fn sort_paths(v: &mut [PathBuf]) {
    sort(v, |a, b| a < b);
}

fn read(path: &Path) -> String {
    fs::read_to_string(path)
        .unwrap_or_else(|e| fail(&format!("cannot read {}: {}", path.display(), e)))
}

// Unchanged content keeps its timestamp (no needless recompiles by tools watching OUT_DIR).
fn write_if_changed(path: &Path, text: &str) {
    if fs::read_to_string(path).ok().as_deref() != Some(text) {
        fs::write(path, text)
            .unwrap_or_else(|e| fail(&format!("cannot write {}: {}", path.display(), e)));
    }
}

fn fail(message: &str) -> ! {
    eprintln!("error: {}", message);
    process::exit(1);
}

#[cfg(test)]
mod tests {
    use super::*;

    fn os(words: &[&str]) -> Vec<OsString> {
        words.iter().map(OsString::from).collect()
    }

    #[test]
    fn host_variables_in_the_order_of_the_cc_crate() {
        let host = "x86_64-unknown-linux-gnu";
        let all = [
            ("CXX_x86_64-unknown-linux-gnu", "a"),
            ("CXX_x86_64_unknown_linux_gnu", "b"),
            ("HOST_CXX", "c"),
            ("CXX", "d"),
        ];
        // Each name wins over all the names after it, and an empty one is unset.
        for first in 0..all.len() {
            let set = &all[first..];
            let got = first_set(host, "CXX", |name| {
                set.iter()
                    .find(|(n, _)| *n == name)
                    .map(|(_, v)| OsString::from(v))
            });
            assert_eq!(
                got,
                Some((all[first].0.to_string(), OsString::from(all[first].1)))
            );
        }
        let empty_first = first_set(host, "CXX", |name| match name {
            "HOST_CXX" => Some(OsString::new()),
            "CXX" => Some(OsString::from("d")),
            _ => None,
        });
        assert_eq!(empty_first, Some(("CXX".to_string(), OsString::from("d"))));
        assert_eq!(first_set(host, "CXX", |_| None), None);
    }

    #[test]
    fn msvc_is_known_by_the_program_named() {
        let cases: &[(&[&str], bool)] = &[
            (&["cl"], true),
            (&["CL.EXE"], true),
            (&["C:\\VS\\bin\\cl.exe"], true),
            (&["ccache", "clang-cl"], true),
            (&["clang-cl", "-m64"], true),
            (&["c++"], false),
            (&["clang++"], false),
            (&["ccache", "g++"], false),
            (&["/usr/bin/x86_64-w64-mingw32-g++"], false),
        ];
        for (cxx, msvc) in cases {
            assert_eq!(names_msvc(&os(cxx)), *msvc, "{:?}", cxx);
        }
    }

    #[test]
    fn gcc_is_known_by_what_it_prints() {
        let cases = [
            (
                "g++ (Debian 12.2.0-14+deb12u1) 12.2.0\nCopyright (C) 2022 Free Software Foundation, Inc.\n",
                true,
            ),
            (
                "c++ (Ubuntu 13.2.0-4ubuntu3) 13.2.0\nCopyright (C) 2023 Free Software Foundation, Inc.\n",
                true,
            ),
            (
                "x86_64-w64-mingw32-g++ (GCC) 10-win32 20210110\nCopyright (C) 2020 Free Software Foundation, Inc.\n",
                true,
            ),
            (
                "Debian clang version 14.0.6\nTarget: x86_64-pc-linux-gnu\nThread model: posix\n",
                false,
            ),
            // macOS's `g++` is clang, with a note naming GCC's headers.
            (
                "Configured with: --prefix=/Library/Developer/CommandLineTools/usr --with-gxx-include-dir=/usr/include/c++/4.2.1\nApple clang version 15.0.0 (clang-1500.0.40.1)\n",
                false,
            ),
            (
                "Intel(R) oneAPI DPC++/C++ Compiler 2024.0.0 (2024.0.0.20231017)\nTarget: x86_64-unknown-linux-gnu\n",
                false,
            ),
            // A compiler that did not run.
            ("", false),
        ];
        for (about, gcc) in cases {
            assert_eq!(is_gcc(about), gcc, "{:?}", about);
        }
    }

    #[test]
    fn only_gcc_gets_the_hot_tuning_and_it_keys_the_object() {
        let hot_gcc = level_flags(HOT_LEVEL, true);
        assert_eq!(hot_gcc[0], HOT_LEVEL);
        assert!(hot_gcc.len() > 1);
        assert!(hot_gcc[1..].iter().all(|f| f.starts_with("-f")));
        for (level, gcc) in [(HOT_LEVEL, false), (COLD_LEVEL, true), (COLD_LEVEL, false)] {
            assert_eq!(level_flags(level, gcc), [level], "{} gcc={}", level, gcc);
        }
        // The flags go into the key: GCC's hot object is not clang's.
        let key = |flags: &[String]| {
            let mut k = Key::new();
            k.add(flags);
            k.hex()
        };
        assert_ne!(key(&hot_gcc), key(&level_flags(HOT_LEVEL, false)));
    }

    #[test]
    fn a_compiler_variable_with_arguments_is_split() {
        assert_eq!(
            split_command(&OsString::from("ccache g++")),
            os(&["ccache", "g++"])
        );
        assert_eq!(
            split_command(&OsString::from("  clang++  ")),
            os(&["clang++"])
        );
        assert_eq!(split_command(&OsString::from(" ")), os(&["c++"]));
    }

    struct Dir(PathBuf);
    impl Drop for Dir {
        fn drop(&mut self) {
            let _ = fs::remove_dir_all(&self.0);
        }
    }
    fn scratch(name: &str) -> Dir {
        let dir = env::temp_dir().join(format!("tfwrap-build-core-{}-{}", name, process::id()));
        let _ = fs::remove_dir_all(&dir);
        fs::create_dir_all(&dir).unwrap();
        Dir(dir)
    }

    #[test]
    fn statements_counts_statements_not_comments_literals_or_tables() {
        let base = statements("");
        let cases = [
            ("int a; int b;\nint c;", 3),
            ("// a; b; c;\nint a;", 1),
            ("/* a; b;\n c; */ int a;", 1),
            ("const char* s = \";;;\\\";\"; char c = ';';", 2),
            ("int t[] = {0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0x7, 0x8};", 1),
            ("int a; /* unterminated ;", 1),
        ];
        for (text, n) in cases {
            assert_eq!(statements(text), base + n, "{:?}", text);
        }
    }

    // The proc macro's sources as (cold, statements) when the model was
    // fitted, in path order (bridge/, src/, syntax/).
    const CORE: &[(bool, u64)] = &[
        (false, 87),  // bridge/capi
        (false, 190), // bridge/wire
        (true, 331),  // src/dispatch_emit
        (true, 159),  // src/dispatch_rules
        (false, 521), // src/helper_trait
        (true, 66),   // src/levels
        (true, 49),   // src/lib
        (false, 97),  // src/lints
        (true, 103),  // src/refusals
        (false, 358), // src/rewrite_fn
        (false, 154), // src/rewrite_items
        (false, 256), // src/rewrite_method
        (true, 252),  // src/specialize
        (false, 83),  // src/wrapper
        (false, 75),  // syntax/arena
        (false, 65),  // syntax/keywords
        (false, 168), // syntax/parse_attr_path
        (false, 117), // syntax/parse_generics
        (false, 441), // syntax/parse_item
        (false, 176), // syntax/parse_pat
        (false, 299), // syntax/parse_stream
        (false, 230), // syntax/parse_type
        (false, 233), // syntax/print
        (false, 204), // syntax/template
        (false, 93),  // syntax/token_walk
        (false, 505), // syntax/tokens
        (true, 51),   // syntax/unicode
    ];

    // Each source in exactly one file, at its level, members ascending, no
    // empty file, and no more files of a level than jobs.
    fn check_plan(sources: &[(bool, u64)], jobs: usize, files: &[Planned]) {
        let split = sources.iter().any(|s| s.0) && sources.iter().any(|s| !s.0);
        let mut seen = vec![0; sources.len()];
        for f in files {
            assert!(!f.members.is_empty(), "jobs {}: {:?}", jobs, files);
            assert!(f.members.windows(2).all(|w| w[0] < w[1]), "{:?}", f);
            for &m in &f.members {
                seen[m] += 1;
                let cold = split && sources[m].0;
                assert_eq!(
                    f.level,
                    if cold { COLD_LEVEL } else { HOT_LEVEL },
                    "{:?}",
                    f
                );
            }
        }
        assert!(seen.iter().all(|&n| n == 1), "jobs {}: {:?}", jobs, files);
        for level in [HOT_LEVEL, COLD_LEVEL] {
            assert!(files.iter().filter(|f| f.level == level).count() <= jobs);
        }
    }

    #[test]
    fn the_files_follow_the_jobs() {
        // jobs: hot files, cold files, modelled path in tenths of a second.
        // One job: a file per level, the least CPU. Two: three files, the
        // cold one sharing a job with the smaller hot one. More: smaller
        // files, the cold sources split too, until a file's own cost and the
        // costliest sources bound the path.
        let table: &[(usize, usize, usize, u64)] = &[
            (1, 1, 1, 65),
            (2, 2, 1, 35),
            (3, 2, 1, 27),
            (4, 3, 1, 19),
            (6, 4, 1, 15),
            (8, 6, 2, 11),
            (16, 8, 2, 10),
        ];
        let mut got = Vec::new();
        for &(jobs, _, _, _) in table {
            let files = plan(CORE, jobs);
            check_plan(CORE, jobs, &files);
            let count = |level| files.iter().filter(|f| f.level == level).count();
            let path = simulate(&files, jobs) / 100_000;
            got.push((jobs, count(HOT_LEVEL), count(COLD_LEVEL), path));
        }
        assert_eq!(got, table);
        // On two jobs the model's path is its CPU halved, to a tenth: a hot
        // file and the cold one share a job, the other hot file has the other.
        let two = plan(CORE, 2);
        let cpu: u64 = two.iter().map(|f| f.cost).sum();
        assert!(simulate(&two, 2) - cpu / 2 < cpu / 20, "{:?}", two);
    }

    #[test]
    fn any_sources_and_jobs_give_a_whole_plan() {
        let hot_only: Vec<(bool, u64)> = CORE.iter().map(|s| (false, s.1)).collect();
        let cold_only: Vec<(bool, u64)> = CORE.iter().map(|s| (true, s.1)).collect();
        let one_each = [(true, 500), (false, 40)];
        let fixtures: [&[(bool, u64)]; 5] = [CORE, &hot_only, &cold_only, &one_each, &[]];
        for sources in fixtures {
            for jobs in 0..40 {
                let files = plan(sources, jobs);
                check_plan(sources, jobs.max(1), &files);
                // The same plan every time: the cache keys follow it.
                assert_eq!(plan(sources, jobs), files);
            }
        }
        // Sources of one kind compile hot, as one file on one job.
        assert_eq!(plan(&cold_only, 1).len(), 1);
        assert_eq!(plan(&cold_only, 1)[0].level, HOT_LEVEL);
        assert!(plan(&[], 4).is_empty());
    }

    #[test]
    fn cold_sources_are_known_by_their_path_from_the_root() {
        assert!(is_cold(Path::new("/r/src/specialize.cpp")));
        assert!(is_cold(Path::new("/r/syntax/unicode.cpp")));
        // A source no list names (a new one) is hot, and so is a file of
        // the same name in another directory.
        assert!(!is_cold(Path::new("/r/src/new_pass.cpp")));
        assert!(!is_cold(Path::new("/r/tools/specialize.cpp")));
    }

    #[test]
    fn keys_differ_by_any_input() {
        let key = |parts: &[&str]| {
            let mut k = Key::new();
            for p in parts {
                k.add(*p);
            }
            k.hex()
        };
        assert_eq!(key(&["g++", "-O1", "a"]), key(&["g++", "-O1", "a"]));
        assert_ne!(key(&["g++", "-O1", "a"]), key(&["g++", "-O2", "a"]));
        // Strings hash with their end, so a moved boundary is a new key.
        assert_ne!(key(&["ab", "c"]), key(&["a", "bc"]));
        assert_eq!(key(&["x"]).len(), 32);
    }

    #[test]
    fn the_cache_lives_only_in_the_layout_cargo_gives() {
        let dir = scratch("layout");
        let out = dir.0.join("target/debug/build/tfwrap-0123/out");
        fs::create_dir_all(&out).unwrap();
        assert_eq!(
            target_cache_dir(&out),
            Some(dir.0.join("target/tfwrap-cxx-cache"))
        );
        let release = dir
            .0
            .join("target/x86_64-unknown-linux-gnu/release/build/t-1/out");
        assert_eq!(
            target_cache_dir(&release),
            Some(
                dir.0
                    .join("target/x86_64-unknown-linux-gnu/tfwrap-cxx-cache")
            )
        );
        assert_eq!(target_cache_dir(&dir.0.join("elsewhere/out")), None);
        assert_eq!(
            target_cache_dir(&dir.0.join("target/debug/build/tfwrap-0123/other")),
            None
        );
    }

    // A compiler that counts its calls and takes long enough for a second
    // build script to find its lock.
    #[cfg(unix)]
    fn counting_compiler(dir: &Path) -> Toolchain {
        use std::os::unix::fs::PermissionsExt;
        let cc = dir.join("cc.sh");
        fs::write(
            &cc,
            "#!/bin/sh\necho >> \"$(dirname \"$0\")/calls\"\nsleep 0.3\n\
             while [ \"$1\" != -o ]; do shift; done\necho object > \"$2\"\n",
        )
        .unwrap();
        fs::set_permissions(&cc, fs::Permissions::from_mode(0o755)).unwrap();
        Toolchain {
            cxx: vec![cc.into_os_string()],
            cxx_from: "the test".to_string(),
            flags: Vec::new(),
            extra_flags: Vec::new(),
            ar: OsString::from("ar"),
            stdlib: String::new(),
            identity: String::new(),
            gcc: false,
        }
    }

    #[cfg(unix)]
    #[test]
    fn the_cache_compiles_each_key_once() {
        let dir = scratch("cache");
        let tool = counting_compiler(&dir.0);
        let cache = dir.0.join("cache");
        fs::create_dir_all(&cache).unwrap();
        let unit = |object: &str, key: &str| Unit {
            source: dir.0.join("u.cpp"),
            object: dir.0.join(object),
            flags: Vec::new(),
            key: key.to_string(),
        };
        let calls = || fs::read_to_string(dir.0.join("calls")).map_or(0, |s| s.lines().count());
        // Two build scripts at once that need the same object: one compile.
        std::thread::scope(|s| {
            for i in 0..2 {
                let (tool, cache, unit) = (&tool, &cache, &unit);
                s.spawn(move || {
                    compile_all(tool, &[unit(&format!("a{}.o", i), "k1")], 2, Some(cache))
                });
            }
        });
        assert_eq!(calls(), 1);
        for object in ["a0.o", "a1.o"] {
            assert_eq!(fs::read_to_string(dir.0.join(object)).unwrap(), "object\n");
        }
        assert!(!cache.join("k1.lock").exists());
        // Another key compiles; the first one again does not, however many
        // units and jobs.
        compile_all(
            &tool,
            &[unit("b.o", "k2"), unit("c.o", "k1")],
            1,
            Some(&cache),
        );
        assert_eq!(calls(), 2);
        // Without a cache, every unit compiles, at most `jobs` at once.
        let three = [unit("d.o", "k1"), unit("e.o", "k1"), unit("f.o", "k3")];
        compile_all(&tool, &three, 2, None);
        assert_eq!(calls(), 5);
        for object in ["b.o", "c.o", "d.o", "e.o", "f.o"] {
            assert_eq!(fs::read_to_string(dir.0.join(object)).unwrap(), "object\n");
        }
    }

    #[test]
    fn pruning_keeps_what_this_build_used() {
        let dir = scratch("prune");
        for i in 0..CACHE_KEEP + 10 {
            fs::write(dir.0.join(format!("old{:02}.o", i)), "").unwrap();
        }
        fs::write(dir.0.join("mine.o"), "").unwrap();
        fs::write(dir.0.join("other.lock"), "").unwrap();
        let mine = Unit {
            source: PathBuf::new(),
            object: PathBuf::new(),
            flags: Vec::new(),
            key: "mine".to_string(),
        };
        prune(&dir.0, &[mine]);
        let left = list_dir(&dir.0);
        assert_eq!(
            left.iter()
                .filter(|p| p.extension().map_or(false, |e| e == "o"))
                .count(),
            CACHE_KEEP
        );
        assert!(dir.0.join("mine.o").exists() && dir.0.join("other.lock").exists());
    }
}
