#!/usr/bin/env python3
"""One crate of scripts/real_world.sh: copies Debian's packaged source,
makes it build offline against this checkout, runs its tests plain, then
with ATTR on every module-level fn and impl, and compares.

  check_crate.py SOURCE_DIR WORK_DIR REPO_ROOT

Prints a log of what it does; its last line is a tab-separated summary:
crate, annotated, refusals, other errors, passed/ignored annotated,
passed/ignored baseline, warnings baseline/annotated, OK or FAIL, reason.
"""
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


UNSAFE_CODE_POLICY = re.compile(r"#!\[(forbid|deny)\(([^)]*)\)\]")


def lift_unsafe_code_policy(files):
    """Removes `unsafe_code` from the crate-level forbid/deny lists of
    `files`; returns how many files changed."""
    changed = 0

    def without(m):
        lints = [l.strip() for l in m.group(2).split(",") if l.strip()]
        kept = [l for l in lints if l != "unsafe_code"]
        if kept == lints:
            return m.group(0)
        return f"#![{m.group(1)}({', '.join(kept)})]" if kept else ""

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
    def __init__(self, source, work, repo):
        self.source, self.work, self.repo = source, work, repo
        self.dir = os.path.join(work, "crate")
        self.name = os.path.basename(source)
        self.env = dict(os.environ, RUSTFLAGS=FLAGS, RUSTDOCFLAGS=FLAGS,
                        CARGO_TARGET_DIR=os.path.join(work, "target"),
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
        for junk in ("Cargo.lock", ".cargo-checksum.json"):
            if os.path.exists(os.path.join(self.dir, junk)):
                os.remove(os.path.join(self.dir, junk))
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
        dropped = self.drop_unavailable_dev_deps()
        if dropped is None:
            return False
        if dropped:
            self.drop_targets_naming(dropped)
            src_files = self.rust_files("src")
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
            if not m or not self.remove_dev_dep(m.group(1)):
                log("  cannot resolve the dependencies offline:")
                log("    " + "\n    ".join(out.stdout.strip().splitlines()[:15]))
                return None
            log(f"  dropped dev-dependency {m.group(1)}: Debian does not package a matching version")
            dropped.append(m.group(1))
        return None

    def remove_dev_dep(self, name):
        key = r'"?' + re.escape(name) + r'"?'
        table = re.compile(r"\[(target\.[^\]]*\.)?dev-dependencies\." + key + r"\]$")
        plain = re.compile(r"\[(target\.[^\]]*\.)?dev-dependencies\]$")
        out, changed = [], False
        for header, text in self.sections():
            if header and table.match(header):
                changed = True
                continue
            if header and plain.match(header):
                lines = text.splitlines(keepends=True)
                kept = [ln for ln in lines if not re.match(r"\s*" + key + r"\s*=", ln)]
                changed |= len(kept) != len(lines)
                text = "".join(kept)
            out.append(text)
        self.write_manifest("".join(out))
        return changed

    def rust_files(self, sub):
        root = os.path.join(self.dir, sub)
        found = []
        for dirpath, _, files in os.walk(root):
            found += [os.path.join(dirpath, f) for f in files if f.endswith(".rs")]
        return sorted(found)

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

    def build(self):
        """Builds every test target; returns (ok, errors, warnings), each
        diagnostic as (file, line, col, level, code, message, rendered)."""
        out = self.cargo("test", "--no-run", "--message-format=json")
        errors, warnings, seen = [], [], set()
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
            s = spans[0]
            path = s["file_name"]
            if not os.path.isabs(path):
                path = os.path.join(self.dir, path)
            code = (d.get("code") or {}).get("code") or ""
            key = (path, s["line_start"], s["column_start"], d["message"])
            if key in seen:
                continue
            seen.add(key)
            diag = (path, s["line_start"], s["column_start"], d["level"], code,
                    d["message"], d.get("rendered") or d["message"])
            (errors if d["level"] == "error" else warnings).append(diag)
        if out.returncode and not errors:
            # Not a rustc diagnostic (a linker error, a build script, cargo itself).
            tail = [ln for ln in out.stdout.splitlines() if not ln.startswith("{")][-20:]
            errors.append(("", 0, 0, "error", "", "build failed", "\n".join(tail)))
        return out.returncode == 0, errors, warnings

    def run_tests(self, name):
        """Runs the tests, keeping their output in WORK_DIR/NAME.txt; returns
        (passed, failed, ignored, failure excerpt)."""
        out = self.cargo("test", "--no-fail-fast")
        with open(os.path.join(self.work, name + ".txt"), "w") as f:
            f.write(out.stdout)
        counts = [0, 0, 0]
        for m in re.finditer(r"^test result: \w+\. (\d+) passed; (\d+) failed; (\d+) ignored",
                             out.stdout, re.M):
            for i in range(3):
                counts[i] += int(m.group(i + 1))
        excerpt = []
        if out.returncode or counts[1]:
            lines = out.stdout.splitlines()
            failing = [ln for ln in lines if re.match(r"test .* \.\.\. FAILED$", ln)]
            first = next((i for i, ln in enumerate(lines) if ln.startswith("---- ")), None)
            excerpt = failing[:15] + (lines[first:first + 30] if first is not None else lines[-20:])
        return counts[0], counts[1], counts[2], excerpt


def show_errors(errors, limit=40):
    """One example of each distinct error code (or message), then the counts."""
    groups = {}
    for e in errors:
        groups.setdefault(e[4] or e[5][:70], []).append(e)
    shown = 0
    for key, group in groups.items():
        lines = group[0][6].rstrip().splitlines()[:12]
        if shown + len(lines) > limit:
            log("    …")
            break
        for ln in lines:
            log("    " + ln)
        shown += len(lines)
    log("  errors: " + ", ".join(f"{k} x{len(g)}" for k, g in groups.items()))


def main():
    source, work, repo = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    for stale in ("errors.txt", "refusals.txt", "tests-baseline.txt", "tests-annotated.txt"):
        if os.path.exists(os.path.join(work, stale)):
            os.remove(os.path.join(work, stale))
    c = Crate(source, work, repo)
    t0 = time.time()
    summary = {"annotated": 0, "refusals": 0, "other": 0, "tests": "-", "base": "-",
               "warn": "-", "verdict": "FAIL", "why": ""}

    def finish():
        s = summary
        log(f"  time {time.time() - t0:.0f} s")
        log("\t".join(["SUMMARY", c.name, str(s["annotated"]), str(s["refusals"]), str(s["other"]),
                       s["tests"], s["base"], s["warn"], s["verdict"], s["why"]]))
        sys.exit(0 if s["verdict"] == "OK" else 1)

    log(f"== {c.name}")
    if not c.prepare():
        summary["why"] = "preparation failed"
        finish()

    ok, errors, base_warnings = c.build()
    if not ok:
        log("  the crate does not build without the attribute:")
        show_errors(errors)
        summary["why"] = "baseline does not build"
        finish()
    bp, bf, bi, excerpt = c.run_tests("tests-baseline")
    summary["base"] = f"{bp}/{bi}"
    log(f"  baseline: {bp} passed, {bf} failed, {bi} ignored, {len(base_warnings)} warnings"
        f" ({time.time() - t0:.0f} s)")
    for ln in excerpt:
        log("    " + ln)

    src = c.rust_files("src")
    out = tool("annotate", ATTR, *src, check=False)
    if out.returncode:
        log("  " + out.stderr.strip())
        summary["why"] = "annotation failed"
        finish()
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
            ok, errors, warnings = c.build()
            # A refusal's first line is fixed; the second says why.
            refused = [e for e in errors
                       if e[5].split("\n")[0] in REFUSALS and e[0].startswith(c.dir + "/src/")]
            if not refused:
                break
            for e in refused:
                with open(e[0], encoding="utf-8") as f:
                    text = f.read().splitlines()[e[1] - 1].strip()
                why = e[5].replace("\n", " / ")
                refused_log.write(f"{os.path.relpath(e[0], c.dir)}:{e[1]}:{e[2]}: {why}\n    {text}\n")
            positions = [f"{e[0]}:{e[1]}:{e[2]}" for e in refused]
            out = tool("unannotate", ATTR, *positions)
            summary["refusals"] += int(out.stdout)
            log(f"  round {rnd}: {len(refused)} refusals, {out.stdout.strip()} annotations removed")
            if int(out.stdout) == 0:
                log("  no annotation found at or before the refusals")
                break
        else:
            log(f"  refusals remain after {MAX_ROUNDS} rounds")
    if errors:
        summary["other"] = len(errors)
        log(f"  {len(errors)} errors with the attribute (besides refusals):")
        show_errors(errors)
        with open(os.path.join(work, "errors.txt"), "w") as f:
            for e in errors:
                f.write(e[6].rstrip() + "\n\n")
        log(f"  all of them: {os.path.join(work, 'errors.txt')}")
        summary["why"] = "errors with the attribute"
        finish()
    summary["warn"] = f"{len(base_warnings)}/{len(warnings)}"
    if len(warnings) != len(base_warnings):
        delta = {}
        for sign, ws in ((1, warnings), (-1, base_warnings)):
            for w in ws:
                key = w[4] or w[5][:60]
                delta[key] = delta.get(key, 0) + sign
        log(f"  warnings: {len(base_warnings)} -> {len(warnings)} ("
            + ", ".join(f"{k} {n:+d}" for k, n in sorted(delta.items()) if n) + ")")

    ap, af, ai, excerpt = c.run_tests("tests-annotated")
    summary["tests"] = f"{ap}/{ai}"
    log(f"  annotated: {ap} passed, {af} failed, {ai} ignored ({time.time() - t0:.0f} s)")
    for ln in excerpt:
        log("    " + ln)
    if (ap, af, ai) != (bp, bf, bi):
        summary["why"] = f"tests differ: {ap}/{af}/{ai} vs {bp}/{bf}/{bi} passed/failed/ignored"
        finish()
    if bp == 0:
        summary["why"] = "no test ran"
        finish()
    summary["verdict"] = "OK"
    finish()


if __name__ == "__main__":
    main()
