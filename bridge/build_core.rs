//! The C++ build that the build scripts share: bridge/build.rs (the proc
//! macro's core) and tools/expand/build.rs (tfwrap-expand). Always optimised,
//! at -O1: the macro runs inside rustc, so its speed matters in the user's
//! debug builds, but so does its compile time, paid in every clean build. -O1
//! compiles in about two thirds of the time of -O2 and expands about 5% slower
//! (bench/README.md). The sources are compiled as a few unity files, in
//! parallel: each file alone would parse the same headers and optimise the
//! same inline code again.

use std::env;
use std::ffi::OsString;
use std::fs;
use std::io::{self, Write};
use std::path::{Path, PathBuf};
use std::process::{self, Command};
use std::sync::atomic::{AtomicBool, AtomicUsize, Ordering};
use std::sync::Mutex;

/// One static archive of C++ sources, linked into the package being built.
pub struct Library<'a> {
    /// The repository's root: the include directory, and what `dirs` are relative to.
    pub root: PathBuf,
    /// The archive's name (`lib<name>.a`).
    pub name: &'a str,
    /// The directories whose `.cpp` files are compiled.
    pub dirs: &'a [&'a str],
    /// Sources in those directories that this archive leaves out.
    pub skip: &'a [&'a str],
    /// Flags after the common ones and before `CXXFLAGS`.
    pub flags: Vec<String>,
}

// At most this many unity files, one per job. More files save wall time on
// many cores but cost CPU time: each one parses the headers and optimises the
// shared inline code again (about 3 s of CPU per file with g++ 12 on the
// machine of bench/README.md). Which sources share a file thus depends on the
// job count; the test script compiles them all as one file, so no two of them
// may clash (no name defined twice in an anonymous namespace, no macro left
// defined).
const MAX_UNITS: usize = 6;

/// Compiles the library into OUT_DIR and tells cargo to link it, with the
/// C++ standard library.
pub fn build(lib: &Library) {
    let root = &lib.root;
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR"));
    for var in ["CXX", "CXXFLAGS", "AR", "CXXSTDLIB"] {
        println!("cargo:rerun-if-env-changed={}", var);
    }

    let mut sources = Vec::new();
    for dir in lib.dirs {
        let dir = root.join(dir);
        // A directory's own change notices files being added or removed.
        println!("cargo:rerun-if-changed={}", dir.display());
        let entries = fs::read_dir(&dir)
            .unwrap_or_else(|e| fail(&format!("cannot read {}: {}", dir.display(), e)));
        for entry in entries.flatten() {
            let path = entry.path();
            match path.extension().and_then(|e| e.to_str()) {
                Some("cpp") if lib.skip.iter().any(|n| path.ends_with(n)) => {}
                Some("cpp") => {
                    println!("cargo:rerun-if-changed={}", path.display());
                    sources.push(path);
                }
                Some("h") | Some("def") => println!("cargo:rerun-if-changed={}", path.display()),
                _ => {}
            }
        }
    }
    sources.sort();

    let cxx = env::var_os("CXX").unwrap_or_else(|| OsString::from("c++"));
    let mut flags: Vec<String> = ["-std=c++20", "-O1", "-fPIC", "-DNDEBUG"]
        .iter()
        .map(|s| s.to_string())
        .collect();
    flags.push(format!("-I{}", root.display()));
    flags.extend(lib.flags.iter().cloned());
    if let Ok(extra) = env::var("CXXFLAGS") {
        flags.extend(extra.split_whitespace().map(str::to_string));
    }

    let jobs = env::var("NUM_JOBS")
        .ok()
        .and_then(|n| n.parse::<usize>().ok())
        .or_else(|| std::thread::available_parallelism().ok().map(|n| n.get()))
        .unwrap_or(4)
        .max(1);
    let units = unity_files(lib.name, &sources, jobs.min(MAX_UNITS), &out_dir);
    let objects = compile_all(&cxx, &flags, &units, jobs);
    archive(lib.name, &objects, &out_dir);

    println!("cargo:rustc-link-search=native={}", out_dir.display());
    println!("cargo:rustc-link-lib=static={}", lib.name);
    let stdlib = env::var("CXXSTDLIB").unwrap_or_else(|_| {
        let os = env::var("CARGO_CFG_TARGET_OS").unwrap_or_default();
        if os == "macos" || os == "ios" || os == "freebsd" {
            "c++"
        } else {
            "stdc++"
        }
        .to_string()
    });
    if !stdlib.is_empty() {
        println!("cargo:rustc-link-lib=dylib={}", stdlib);
    }
}

// Sources spread over `count` unity files of about equal size (largest
// first, each to the smallest file so far), written to OUT_DIR.
// Their order within a unity file stays sorted, so the build is reproducible.
// The sources must therefore not clash with each other: no two files may
// define the same name in an anonymous namespace, nor leave macros defined.
fn unity_files(
    name: &str,
    sources: &[PathBuf],
    count: usize,
    out_dir: &Path,
) -> Vec<PathBuf> {
    let count = count.clamp(1, sources.len().max(1));
    let mut by_cost: Vec<(u64, &PathBuf)> =
        sources.iter().map(|s| (fs::metadata(s).map_or(0, |m| m.len()), s)).collect();
    by_cost.sort_by(|a, b| b.0.cmp(&a.0).then_with(|| a.1.cmp(b.1)));
    let mut groups: Vec<(u64, Vec<&PathBuf>)> = vec![(0, Vec::new()); count];
    for (cost, src) in by_cost {
        let lightest = groups
            .iter_mut()
            .min_by_key(|g| g.0)
            .expect("at least one group");
        lightest.0 += cost;
        lightest.1.push(src);
    }
    groups
        .into_iter()
        .enumerate()
        .map(|(i, (_, mut members))| {
            members.sort();
            let mut text = format!(
                "// Generated by the build script: one unity file of {}.\n",
                name
            );
            for src in members {
                text.push_str(&format!("#include \"{}\"\n", src.display()));
            }
            let path = out_dir.join(format!("core-{}.cpp", i));
            // Unchanged content keeps its timestamp (no needless recompiles by tools watching OUT_DIR).
            if fs::read_to_string(&path).ok().as_deref() != Some(text.as_str()) {
                fs::write(&path, text)
                    .unwrap_or_else(|e| fail(&format!("cannot write {}: {}", path.display(), e)));
            }
            path
        })
        .collect()
}

fn compile_all(cxx: &OsString, flags: &[String], sources: &[PathBuf], jobs: usize) -> Vec<PathBuf> {
    let jobs = jobs.clamp(1, sources.len().max(1));
    let objects: Vec<PathBuf> = sources.iter().map(|src| src.with_extension("o")).collect();
    let next = AtomicUsize::new(0);
    let no_compiler = AtomicBool::new(false);
    let failures: Mutex<Vec<String>> = Mutex::new(Vec::new());
    std::thread::scope(|scope| {
        for _ in 0..jobs {
            scope.spawn(|| loop {
                let i = next.fetch_add(1, Ordering::Relaxed);
                if i >= sources.len() || no_compiler.load(Ordering::Relaxed) {
                    break;
                }
                match compile_one(cxx, flags, &sources[i], &objects[i]) {
                    Ok(()) => {}
                    Err(Some(msg)) => failures.lock().unwrap_or_else(|e| e.into_inner()).push(msg),
                    Err(None) => {
                        no_compiler.store(true, Ordering::Relaxed);
                        break;
                    }
                }
            });
        }
    });
    if no_compiler.into_inner() {
        fail(&format!(
            "tfwrap needs a C++20 compiler to build and `{}` was not found: install g++ or clang (on Debian: `apt-get install g++`), or set CXX to your compiler",
            cxx.to_string_lossy()
        ));
    }
    let failures = failures.into_inner().unwrap_or_else(|e| e.into_inner());
    if !failures.is_empty() {
        let stderr = io::stderr();
        let mut err = stderr.lock();
        for msg in &failures {
            let _ = writeln!(err, "{}", msg);
        }
        fail(&format!(
            "{} C++ source file(s) failed to compile (errors above)",
            failures.len()
        ));
    }
    objects
}

// Err(None): the compiler does not exist.
fn compile_one(
    cxx: &OsString,
    flags: &[String],
    src: &Path,
    obj: &Path,
) -> Result<(), Option<String>> {
    let output = Command::new(cxx)
        .args(flags)
        .arg("-c")
        .arg(src)
        .arg("-o")
        .arg(obj)
        .output();
    let output = match output {
        Ok(o) => o,
        Err(e) if e.kind() == io::ErrorKind::NotFound => return Err(None),
        Err(e) => {
            return Err(Some(format!(
                "cannot run `{}`: {}",
                cxx.to_string_lossy(),
                e
            )))
        }
    };
    let diagnostics = String::from_utf8_lossy(&output.stderr);
    if !output.status.success() {
        return Err(Some(format!(
            "error compiling {}:\n{}",
            src.display(),
            diagnostics
        )));
    }
    for line in diagnostics.lines().filter(|l| l.contains("warning:")) {
        println!("cargo:warning={}", line);
    }
    Ok(())
}

fn archive(name: &str, objects: &[PathBuf], out_dir: &Path) {
    let ar = env::var_os("AR").unwrap_or_else(|| OsString::from("ar"));
    let lib = out_dir.join(format!("lib{}.a", name));
    // `ar` only adds and replaces members: start afresh so no stale object stays.
    let _ = fs::remove_file(&lib);
    let status = Command::new(&ar)
        .arg("crs")
        .arg(&lib)
        .args(objects)
        .status();
    match status {
        Ok(s) if s.success() => {}
        Ok(s) => fail(&format!("`{}` failed to build {} ({})", ar.to_string_lossy(), lib.display(), s)),
        Err(e) => fail(&format!(
            "cannot run `{}` ({}): install binutils (on Debian: `apt-get install binutils`), or set AR to your archiver",
            ar.to_string_lossy(),
            e
        )),
    }
}

fn fail(message: &str) -> ! {
    eprintln!("error: {}", message);
    process::exit(1);
}
