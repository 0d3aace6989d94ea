#!/usr/bin/env python3
"""One crate of scripts/real_world.sh: copies Debian's packaged source,
makes it build offline against this checkout, runs its tests plain, then
with ATTR on every module-level fn and impl, and compares the test counts
and the warnings of `cargo build`, `cargo test` and `cargo clippy`.

  check_crate.py SOURCE_DIR WORK_DIR REPO_ROOT [TARGET_DIR]

TARGET_DIR (default WORK_DIR/target) may be shared by crates checked one
after another: tfwrap and the common dependencies are then built once.
Prints a log of what it does; its last line is a tab-separated summary:
crate, annotated, refusals, other errors, passed/ignored annotated,
passed/ignored baseline, warnings baseline/annotated, added warnings,
OK or FAIL, reason.
"""
import collections
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))

ATTR = '#[tfwrap::unsafe_target_feature("avx2")]'
FLAGS = "-C target-feature=+avx2"
REFUSALS = {
    "unsupported by #[unsafe_target_feature(...)]",
    "unsupported by #[unsafe_target_feature(...)]; put the attribute on the outer `impl`",
}
MAX_ROUNDS = 12
TIMEOUT = 900  # seconds for one cargo command
REGISTRY = "/usr/share/cargo/registry"
# The cargo commands whose warnings are compared. `build` and `test` build
# (the crate's own cfg and cfg(test)), `clippy` checks at its default levels
# every target that `cargo test` builds; benches need nightly in many crates.
# --keep-going (for `cargo test`, --no-fail-fast): a target that fails must
# not hide the diagnostics of the others (clippy's deny-by-default lints
# stop a plain run at the first).
STEPS_ARGS = {
    "build": ("build", "--keep-going"),
    "test": ("test", "--no-run", "--no-fail-fast"),
    "clippy": ("clippy", "--keep-going", "--lib", "--bins", "--tests", "--examples"),
}
BUILD_STEPS = ("build", "test")

# One rustc diagnostic: the step that printed it, where, and the text of the
# source line its primary span starts on.
Diag = collections.namedtuple("Diag", "step path line col level code message rendered text")


UNSAFE_CODE_POLICY = re.compile(r"#!\[(forbid|deny)\(([^)]*)\)\]")


def without_unsafe_code(m):
    """The forbid/deny attribute of the match without `unsafe_code` and its
    comma, every other character as written: a warning on another lint of
    the list (a removed lint's) must point at a line of the same text as in
    the baseline, which is how the two builds' warnings are matched."""
    parts = m.group(2).split(",")
    at = next((i for i, p in enumerate(parts) if p.strip() == "unsafe_code"), None)
    if at is None:
        return m.group(0)
    if all(not p.strip() for i, p in enumerate(parts) if i != at):
        return "\n" * m.group(0).count("\n")
    if at + 1 < len(parts):
        body = ",".join(parts[:at] + parts[at + 1:])
    else:  # the last one, without a comma after it: the one before goes
        body = ",".join(parts[:at]) + parts[at].split("unsafe_code", 1)[1]
    return f"#![{m.group(1)}({body})]"


def lift_unsafe_code_policy(files):
    """Removes `unsafe_code` from the crate-level forbid/deny lists of
    `files`; returns how many files changed."""
    changed = 0
    without = without_unsafe_code

    for path in files:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        new = UNSAFE_CODE_POLICY.sub(without, text)
        if new != text:
            with open(path, "w", encoding="utf-8") as f:
                f.write(new)
            changed += 1
    return changed


def log(*args):
    print(*args, flush=True)


def tool(*args, check=True):
    """Runs annotate.py with args; returns its CompletedProcess."""
    return subprocess.run([sys.executable, os.path.join(HERE, "annotate.py"), *args],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, check=check)


class Crate:
    def __init__(self, source, work, repo, target):
        self.source, self.work, self.repo = source, work, repo
        self.dir = os.path.join(work, "crate")
        self.name = os.path.basename(source)
        self.env = dict(os.environ, RUSTFLAGS=FLAGS, RUSTDOCFLAGS=FLAGS,
                        CARGO_TARGET_DIR=target,
                        CARGO_TERM_COLOR="never", CARGO_INCREMENTAL="0")
        self.env.pop("RUST_BACKTRACE", None)
        self.env.pop("RUST_TEST_THREADS", None)

    def cargo(self, *args):
        """Runs cargo in its own process group, which a time-out ends whole
        (a miscompiled test may hang)."""
        proc = subprocess.Popen(["cargo", *args], cwd=self.dir, env=self.env, text=True,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                start_new_session=True)
        try:
            out, _ = proc.communicate(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            out, _ = proc.communicate()
            out += f"\nerror: cargo {' '.join(args)} timed out after {TIMEOUT} s\n"
            return subprocess.CompletedProcess(proc.args, 124, out)
        return subprocess.CompletedProcess(proc.args, proc.returncode, out)

    # ---- preparation -------------------------------------------------------

    def prepare(self):
        if os.path.exists(self.dir):
            shutil.rmtree(self.dir)
        # Fresh times, so that cargo rebuilds the copy rather than trust the
        # annotated build of a previous run in the same target directory.
        shutil.copytree(self.source, self.dir, symlinks=True, copy_function=shutil.copy)
        # A pinned toolchain (rust-toolchain) is not installed here: the copy
        # builds with the one this script runs.
        for junk in ("Cargo.lock", ".cargo-checksum.json", "rust-toolchain", "rust-toolchain.toml"):
            if os.path.exists(os.path.join(self.dir, junk)):
                os.remove(os.path.join(self.dir, junk))
        # Ours replaces a configuration the crate ships.
        shutil.rmtree(os.path.join(self.dir, ".cargo"), ignore_errors=True)
        os.makedirs(os.path.join(self.dir, ".cargo"))
        with open(os.path.join(self.dir, ".cargo", "config.toml"), "w") as f:
            f.write('[source.crates-io]\nreplace-with = "debian"\n\n'
                    f'[source.debian]\ndirectory = "{REGISTRY}"\n\n'
                    '[net]\noffline = true\n')
        manifest = self.manifest()
        if not re.search(r"^\[workspace\]", manifest, re.M):
            # The copy lies inside this repository, whose workspace must not claim it.
            manifest += "\n[workspace]\n"
        manifest += f'\n[dependencies.tfwrap]\npath = "{self.repo}"\n'
        self.write_manifest(manifest)
        self.drop_missing_targets()
        dropped = self.drop_unavailable_dev_deps()
        if dropped is None:
            return False
        if dropped:
            self.drop_targets_naming(dropped)
            src_files = self.library_files()
            if src_files:
                out = tool("strip-tests", ",".join(dropped), *src_files, check=False)
                if out.returncode:
                    log(out.stderr.strip())
                    return False
                for line in out.stderr.splitlines():
                    log("  " + line.replace(self.dir + "/", ""))
        return True

    def manifest(self):
        with open(os.path.join(self.dir, "Cargo.toml")) as f:
            return f.read()

    def write_manifest(self, text):
        with open(os.path.join(self.dir, "Cargo.toml"), "w") as f:
            f.write(text)

    def sections(self):
        """The manifest cut at its table headers: [(header or None, text)]."""
        parts, header, buf = [], None, []
        for line in self.manifest().splitlines(keepends=True):
            if re.match(r"\s*\[", line):
                parts.append((header, "".join(buf)))
                header, buf = line.strip(), []
            buf.append(line)
        parts.append((header, "".join(buf)))
        return parts

    def drop_unavailable_dev_deps(self):
        """Drops, one at a time, the dev-dependencies that the registry lacks
        (as cargo finds them); None if a normal dependency is missing."""
        dropped = []
        for _ in range(30):
            out = self.cargo("generate-lockfile")
            if out.returncode == 0:
                return dropped
            m = (re.search(r"no matching package named `([^`]+)` found", out.stdout) or
                 re.search(r"no matching package found\s+searched package name: `([^`]+)`", out.stdout) or
                 re.search(r"failed to select a version for the requirement `([^ `]+) = ", out.stdout))
            names = self.remove_dev_dep(m.group(1)) if m else []
            if not names:
                log("  cannot resolve the dependencies offline:")
                log("    " + "\n    ".join(out.stdout.strip().splitlines()[:15]))
                return None
            log(f"  dropped dev-dependency {m.group(1)}: Debian does not package a matching version")
            dropped += names
        return None

    def remove_dev_dep(self, name):
        """Removes the dev-dependencies on package NAME, under their own name
        or renamed (`key = { package = "NAME" }`); returns the names the
        crate's code knows them by, empty if there was none."""
        key = r'"?' + re.escape(name) + r'"?'
        renamed = re.compile(r'^\s*package\s*=\s*"' + re.escape(name) + r'"', re.M)
        table = re.compile(r'\[(target\.[^\]]*\.)?dev-dependencies\.("?)([^"\]]+)\2\]$')
        plain = re.compile(r"\[(target\.[^\]]*\.)?dev-dependencies\]$")
        out, names = [], set()
        for header, text in self.sections():
            m = header and table.match(header)
            if m and (m.group(3) == name or renamed.search(text)):
                names.add(m.group(3))
                continue
            if header and plain.match(header):
                kept = []
                for ln in text.splitlines(keepends=True):
                    entry = re.match(r'\s*"?([\w-]+)"?\s*=', ln)
                    if entry and (entry.group(1) == name or
                                  re.search(r'\bpackage\s*=\s*"' + re.escape(name) + '"', ln)):
                        names.add(entry.group(1))
                    else:
                        kept.append(ln)
                text = "".join(kept)
            out.append(text)
        self.write_manifest("".join(out))
        return sorted(names)

    def rust_files(self, sub):
        root = os.path.join(self.dir, sub)
        found = []
        for dirpath, _, files in os.walk(root):
            found += [os.path.join(dirpath, f) for f in files if f.endswith(".rs")]
        return sorted(found)

    def target_path(self, header, text):
        """The file of a [[test]], [[example]] or [[bench]] section, or None."""
        sub = {"[[test]]": "tests", "[[example]]": "examples", "[[bench]]": "benches"}.get(header)
        if not sub:
            return None
        path = re.search(r'^path\s*=\s*"([^"]+)"', text, re.M)
        if path:
            return path.group(1)
        name = re.search(r'^name\s*=\s*"([^"]+)"', text, re.M)
        name = name.group(1) if name else ""
        if os.path.isdir(os.path.join(self.dir, sub, name)):
            return f"{sub}/{name}/main.rs"
        return f"{sub}/{name}.rs"

    def library_files(self):
        """The library's sources: src/, and a root file [lib] names elsewhere
        (fnv's lib.rs) with the files beside it."""
        files = self.rust_files("src")
        lib = None
        for header, text in self.sections():
            if header == "[lib]":
                lib = re.search(r'^path\s*=\s*"([^"]+)"', text, re.M)
        if lib and not os.path.normpath(lib.group(1)).startswith("src" + os.sep):
            root = os.path.dirname(os.path.normpath(lib.group(1)))
            if root:
                files += self.rust_files(root)
            else:
                files.append(os.path.join(self.dir, lib.group(1)))
        return sorted(set(files))

    def drop_missing_targets(self):
        """Removes the sections of targets whose files Debian does not ship
        (examples, often)."""
        out = []
        for header, text in self.sections():
            where = self.target_path(header, text)
            if where and not os.path.exists(os.path.join(self.dir, where)):
                log(f"  removed the target {where}: Debian does not ship it")
                continue
            out.append(text)
        self.write_manifest("".join(out))

    def drop_targets_naming(self, dropped):
        """Removes the tests, examples and benches whose files name a dropped
        crate, with their manifest sections."""
        removed = {}
        for sub in ("tests", "examples", "benches"):
            files = self.rust_files(sub)
            if not files:
                continue
            out = tool("mentions", ",".join(dropped), *files)
            for line in out.stdout.splitlines():
                path, named = line.split("\t")
                rel = os.path.relpath(path, self.dir)
                parts = rel.split(os.sep)
                # tests/NAME.rs, or a directory tests/NAME/ that holds the target.
                target = parts[0] + "/" + parts[1] if len(parts) > 2 else rel
                removed.setdefault(target, set()).update(named.split(","))
        for target, named in removed.items():
            full = os.path.join(self.dir, target)
            if os.path.isdir(full):
                shutil.rmtree(full)
            elif os.path.exists(full):
                os.remove(full)
            log(f"  removed {target}: it uses {', '.join(sorted(named))}")
        if not removed:
            return
        names = {os.path.splitext(t)[0] for t in removed}
        kinds = {"tests": "[[test]]", "examples": "[[example]]", "benches": "[[bench]]"}
        out = []
        for header, text in self.sections():
            if header in kinds.values():
                path = re.search(r'^path\s*=\s*"([^"]+)"', text, re.M)
                name = re.search(r'^name\s*=\s*"([^"]+)"', text, re.M)
                sub = [k for k, v in kinds.items() if v == header][0]
                where = path.group(1) if path else f"{sub}/{name.group(1) if name else ''}"
                if os.path.splitext(where)[0] in names or os.path.dirname(where) in names:
                    continue
            out.append(text)
        self.write_manifest("".join(out))

    # ---- building and testing ---------------------------------------------

    def compile(self, steps):
        """Runs the cargo commands of STEPS (names in STEPS_ARGS) in turn;
        returns (ok, errors, warnings) as lists of Diag. An error is kept
        once however many steps report it; a warning once per step."""
        errors, warnings, seen, ok = [], [], set(), True
        for step in steps:
            out = self.cargo(*STEPS_ARGS[step], "--message-format=json")
            ok &= out.returncode == 0
            found_error = False
            for line in out.stdout.splitlines():
                if not line.startswith("{"):
                    continue
                msg = json.loads(line)
                if msg.get("reason") != "compiler-message":
                    continue
                d = msg["message"]
                if d["level"] not in ("error", "warning"):
                    continue
                spans = [s for s in d["spans"] if s["is_primary"]] or d["spans"]
                if not spans:
                    continue  # the "N warnings emitted" kind
                sp = spans[0]
                path = sp["file_name"]
                if not os.path.isabs(path):
                    path = os.path.join(self.dir, path)
                code = (d.get("code") or {}).get("code") or ""
                text = sp["text"][0]["text"] if sp.get("text") else ""
                diag = Diag(step, path, sp["line_start"], sp["column_start"], d["level"], code,
                            d["message"], d.get("rendered") or d["message"], text)
                # Clippy's deny-by-default lints are compared like its warnings.
                if d["level"] == "error" and step in BUILD_STEPS:
                    found_error = True
                    key = (path, sp["line_start"], sp["column_start"], d["message"])
                else:
                    key = (step, path, sp["line_start"], sp["column_start"], d["message"])
                if key in seen:
                    continue
                seen.add(key)
                (errors if d["level"] == "error" and step in BUILD_STEPS else warnings).append(diag)
                found_error |= d["level"] == "error"
            if out.returncode and not found_error:
                # Not a rustc diagnostic (a linker error, a build script, cargo itself).
                tail = [ln for ln in out.stdout.splitlines() if not ln.startswith("{")][-20:]
                errors.append(Diag(step, "", 0, 0, "error", "", f"cargo {step} failed",
                                   "\n".join(tail), ""))
        return ok, errors, warnings

    def warning_key(self, w):
        """What identifies a warning across the two builds: the line numbers
        move with every attribute line, so the step, the file, the lint, the
        message and the text of the line it points at (without the attribute,
        which may share an item's line)."""
        line = " ".join(w.text.replace(ATTR, "").split())
        code, message = w.code, w.message
        # An attribute macro receives doc comments as `#[doc]` attributes, so
        # clippy names the user's own empty line after a doc comment by the
        # attribute's lint: the same finding at the same place, not an added one.
        if code == "clippy::empty_line_after_outer_attr":
            code, message = "clippy::empty_line_after_doc_comments", "empty line after doc comment"
        return (w.step, os.path.relpath(w.path, self.dir) if w.path else "", code, message, line)

    def run_tests(self, name):
        """Runs the tests, keeping their output in WORK_DIR/NAME.txt; returns
        what test_outcome reads in it."""
        out = self.cargo("test", "--no-fail-fast")
        with open(os.path.join(self.work, name + ".txt"), "w") as f:
            f.write(out.stdout)
        return test_outcome(out.stdout, out.returncode)


def test_outcome(output, returncode):
    """(passed, failed, ignored, failure excerpt, names of the failed tests)
    of a `cargo test` run; a doctest's name loses its line, which the
    attribute lines move."""
    counts = [0, 0, 0]
    for m in re.finditer(r"^test result: \w+\. (\d+) passed; (\d+) failed; (\d+) ignored",
                         output, re.M):
        for i in range(3):
            counts[i] += int(m.group(i + 1))
    excerpt, failing = [], []
    if returncode or counts[1]:
        lines = output.splitlines()
        failing = [ln for ln in lines if re.match(r"test .* \.\.\. FAILED$", ln)]
        first = next((i for i, ln in enumerate(lines) if ln.startswith("---- ")), None)
        excerpt = failing[:15] + (lines[first:first + 30] if first is not None else lines[-20:])
    names = sorted(re.sub(r"^test (.*?)(?: \(line \d+\))? \.\.\. FAILED$", r"\1", ln)
                   for ln in failing)
    return counts[0], counts[1], counts[2], excerpt, names


def rerun_failures(c, name, failed, flaky):
    """Runs the tests once more: a test that fails in one run of the two is
    flaky (timing tests, on a loaded machine). Returns the tests that failed
    in both runs, and the flaky ones added to FLAKY."""
    again = c.run_tests(name)[4]
    flaky = flaky | (set(failed) ^ set(again))
    stable = sorted(set(failed) & set(again))
    if set(failed) ^ set(again):
        log(f"  run again: {len(stable)} fail again, flaky: {', '.join(sorted(set(failed) ^ set(again)))}")
    return stable, flaky


def show_errors(errors, limit=40):
    """One example of each distinct error code (or message), then the counts."""
    groups = {}
    for e in errors:
        groups.setdefault(e.code or e.message[:70], []).append(e)
    shown = 0
    for group in groups.values():
        lines = group[0].rendered.rstrip().splitlines()[:12]
        if shown + len(lines) > limit:
            log("    …")
            break
        for ln in lines:
            log("    " + ln)
        shown += len(lines)
    log("  errors: " + ", ".join(f"{k} x{len(g)}" for k, g in groups.items()))


def compare_warnings(c, base, annotated):
    """Logs the warnings the attribute adds (all of them, with their text,
    also into WORK_DIR/added-warnings.txt) and the count of those it takes
    away; returns the added ones."""
    have = collections.Counter(c.warning_key(w) for w in base)
    added, kept = [], collections.Counter()
    for w in annotated:
        key = c.warning_key(w)
        if kept[key] < have[key]:
            kept[key] += 1
        else:
            added.append(w)
    gone = have - kept
    with open(os.path.join(c.work, "added-warnings.txt"), "w") as f:
        for w in added:
            f.write(f"[cargo {w.step}] {w.rendered.rstrip()}\n\n")
    if added:
        log(f"  {len(added)} warnings added by the attribute "
            f"(all of them: {os.path.join(c.work, 'added-warnings.txt')}):")
        for w in added[:10]:
            log(f"    [cargo {w.step}]")
            for ln in w.rendered.rstrip().splitlines()[:14]:
                log("    " + ln)
        if len(added) > 10:
            log(f"    … and {len(added) - 10} more")
    if gone:
        # Not a failure (a lint may not look into an expansion), but worth a look.
        log(f"  {sum(gone.values())} baseline warnings no longer reported with the attribute:")
        for (step, path, code, message, _), n in sorted(gone.items())[:10]:
            log(f"    [cargo {step}] {path}: {code or 'warning'}: {message}" + (f" (x{n})" if n > 1 else ""))
    return added


def main():
    source, work, repo = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    target = sys.argv[4] if len(sys.argv) > 4 else os.path.join(work, "target")
    for stale in ("errors.txt", "refusals.txt", "added-warnings.txt", "tests-baseline.txt",
                  "tests-annotated.txt"):
        if os.path.exists(os.path.join(work, stale)):
            os.remove(os.path.join(work, stale))
    c = Crate(source, work, repo, target)
    t0 = time.time()
    summary = {"annotated": 0, "refusals": 0, "other": 0, "tests": "-", "base": "-",
               "warn": "-", "added": "-", "verdict": "FAIL", "why": [], "note": ""}

    def finish():
        s = summary
        log(f"  time {time.time() - t0:.0f} s")
        if not s["why"]:
            s["verdict"] = "OK"
        log("\t".join(["SUMMARY", c.name, str(s["annotated"]), str(s["refusals"]), str(s["other"]),
                       s["tests"], s["base"], s["warn"], s["added"], s["verdict"],
                       "; ".join(s["why"] + ([s["note"]] if s["note"] else []))]))
        sys.exit(0 if s["verdict"] == "OK" else 1)

    def fail(why):
        summary["why"].append(why)
        finish()

    log(f"== {c.name}")
    if not c.prepare():
        fail("preparation failed")

    ok, errors, base_warnings = c.compile(BUILD_STEPS + ("clippy",))
    if errors:
        log("  the crate does not build without the attribute:")
        show_errors(errors)
        fail("baseline does not build")
    bp, bf, bi, excerpt, base_failed = c.run_tests("tests-baseline")
    summary["base"] = f"{bp}/{bi}"
    log(f"  baseline: {bp} passed, {bf} failed, {bi} ignored, {len(base_warnings)} warnings"
        f" ({time.time() - t0:.0f} s)")
    for ln in excerpt:
        log("    " + ln)
    flaky = set()
    if bf:
        base_failed, flaky = rerun_failures(c, "tests-baseline-again", base_failed, flaky)
    if base_failed:
        # The rest still compares, if the same tests fail with the attribute.
        summary["note"] = f"{len(base_failed)} tests fail without the attribute too"

    src = c.library_files()
    out = tool("annotate", ATTR, *src, check=False)
    if out.returncode:
        log("  " + out.stderr.strip())
        fail("annotation failed")
    summary["annotated"] = int(out.stdout)
    log(f"  annotated {summary['annotated']} items in {len(src)} files")
    # The attribute's `unsafe` blocks are the crate's own to its unsafe_code
    # lint, as they should be: a crate that forbids unsafe code refuses
    # them. Lift that policy for this run only, to test everything else.
    lifted = lift_unsafe_code_policy(src)
    if lifted:
        log(f"  lifted #![forbid/deny(unsafe_code)] in {lifted} file(s): it refuses the attribute")

    with open(os.path.join(work, "refusals.txt"), "w") as refused_log:
        for rnd in range(1, MAX_ROUNDS + 1):
            ok, errors, warnings = c.compile(BUILD_STEPS)
            # A refusal's first line is fixed; the second says why.
            refused = [e for e in errors
                       if e.message.split("\n")[0] in REFUSALS and e.path in src]
            if not refused:
                break
            for e in refused:
                with open(e.path, encoding="utf-8") as f:
                    text = f.read().splitlines()[e.line - 1].strip()
                why = e.message.replace("\n", " / ")
                refused_log.write(f"{os.path.relpath(e.path, c.dir)}:{e.line}:{e.col}: {why}\n"
                                  f"    {text}\n")
            positions = [f"{e.path}:{e.line}:{e.col}" for e in refused]
            out = tool("unannotate", ATTR, *positions)
            summary["refusals"] += int(out.stdout)
            log(f"  round {rnd}: {len(refused)} refusals, {out.stdout.strip()} annotations removed")
            if int(out.stdout) == 0:
                log("  no annotation found at or before the refusals")
                break
        else:
            log(f"  refusals remain after {MAX_ROUNDS} rounds")
    if not errors:
        _, errors, clippy_warnings = c.compile(("clippy",))
        warnings += clippy_warnings
    if errors:
        summary["other"] = len(errors)
        log(f"  {len(errors)} errors with the attribute (besides refusals):")
        show_errors(errors)
        with open(os.path.join(work, "errors.txt"), "w") as f:
            for e in errors:
                f.write(f"[cargo {e.step}] {e.rendered.rstrip()}\n\n")
        log(f"  all of them: {os.path.join(work, 'errors.txt')}")
        fail("errors with the attribute")
    summary["warn"] = f"{len(base_warnings)}/{len(warnings)}"
    added = compare_warnings(c, base_warnings, warnings)
    summary["added"] = str(len(added))
    if added:
        steps = collections.Counter(w.step for w in added)
        what = "warnings added: " + ", ".join(f"{n} by cargo {s}" for s, n in sorted(steps.items()))
        if os.environ.get("REAL_WORLD_WARNINGS") == "report":
            summary["note"] = what + " (reported only)" + ("; " + summary["note"] if summary["note"] else "")
        else:
            summary["why"].append(what)

    ap, af, ai, excerpt, failed = c.run_tests("tests-annotated")
    summary["tests"] = f"{ap}/{ai}"
    log(f"  annotated: {ap} passed, {af} failed, {ai} ignored ({time.time() - t0:.0f} s)")
    for ln in excerpt:
        log("    " + ln)
    if set(failed) - flaky != set(base_failed):
        failed, flaky = rerun_failures(c, "tests-annotated-again", failed, flaky)
    if flaky:
        summary["note"] = (summary["note"] + "; " if summary["note"] else "") + \
            f"flaky, not compared: {', '.join(sorted(flaky))}"
    # As many tests run and are ignored; the same ones fail, but for those
    # that failed in one run of two.
    if (ap + af, ai) != (bp + bf, bi) or set(failed) - flaky != set(base_failed) - flaky:
        summary["why"].append(f"tests differ: {ap}/{af}/{ai} vs {bp}/{bf}/{bi} passed/failed/ignored")
        gained = sorted(set(failed) - set(base_failed) - flaky)
        if gained:
            log("  failing with the attribute only: " + ", ".join(gained))
    elif bp == 0:
        summary["why"].append("no test ran")
    finish()


if __name__ == "__main__":
    main()
