#!/usr/bin/env python3
"""tfwrap's performance targets, measured side by side in one run, each printed
with its target and PASS or FAIL. A benchmark, not a test: it exits 0 whatever
the figures are (and non-zero only when something fails to build or run).

  1. clean debug `cargo build` of a 3-function crate: tfwrap / syn peer,
     wall (target <= 0.50x) and CPU (target <= 1.00x); identity as the floor
  2. `cargo check` of 20,000 annotated functions with 50-token bodies: CPU
     (user + sys of cargo and rustc) over the pre-expanded crate, target
     <= +10%; wall times and the identity floor (identity over plain) beside it
  3. tfwrap-expand on a 25 MB module: peak resident bytes per input byte,
     target <= 20; a 5 MB module beside it shows whether growth is linear
  4. no loss against the baseline checkout: core_bench's expansion rates
     (tfwrap / baseline, target >= 0.97x: 3% for the noise of a quiet machine;
     a loaded one shows more, as a run without --baseline shows), and the
     wrapped kernels' machine code (target: identical)

  targets.py [--smoke] [--tfwrap DIR] [--baseline DIR] [--runs R] [--only 1,2,3,4]

Without --baseline, 4 compares tfwrap with itself (which shows the noise) and
its kernels with the hand-written ones. --smoke runs tiny sizes once and makes
no claims (CI runs it).
"""
import argparse
import json
import math
import os
import shutil
import subprocess
import sys

import build
import expand
import gen
import timing

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
JOBS = "6"  # the machine is shared
RUNTIME_SYMBOLS = [
    "kern_macro::dot::_impl_dot",
    "kern_macro::kern::cosine::_impl_cosine",
    "kern_macro::simd_sse2::mean::_impl_mean",
    "kern_macro::simd_avx2_fma::mean::_impl_mean",
]
results = []  # (figure, text, value, target text, passed or None)


def report(figure, text, value, target, passed, smoke):
    verdict = "no claim (smoke)" if smoke else ("PASS" if passed else "FAIL")
    results.append((figure, text, value, target, verdict))
    print(f"  => {text}: {value}   target {target}   {verdict}")


def say(text=""):
    print(text, flush=True)


def describe(path):
    """The commit of a git checkout, else the directory's name (a `git archive` snapshot)."""
    top = subprocess.run(["git", "-C", path, "rev-parse", "--show-toplevel"], capture_output=True, text=True)
    if top.returncode == 0 and os.path.realpath(top.stdout.strip()) == os.path.realpath(path):
        sha = subprocess.run(["git", "-C", path, "rev-parse", "--short", "HEAD"], capture_output=True, text=True)
        dirty = subprocess.run(["git", "-C", path, "status", "--porcelain", "--untracked-files=no"],
                               capture_output=True, text=True).stdout.strip()
        return f"{path} (commit {sha.stdout.strip()}{', with changes' if dirty else ''})"
    return f"{path} (not a git checkout: {os.path.basename(os.path.normpath(path))})"


def is_root(path):
    return os.path.realpath(path) == os.path.realpath(ROOT)


def quiet(cmd, cwd, env=None):
    """Runs a build step, showing its output only when it fails."""
    p = subprocess.run(cmd, cwd=cwd, env=dict(os.environ, **(env or {})), capture_output=True, text=True)
    if p.returncode != 0:
        sys.stderr.write(p.stdout + p.stderr)
        raise SystemExit(f"failed: {' '.join(cmd)} in {cwd}")


def build_tools(label, path, out, smoke):
    """tfwrap-expand as cargo builds it (its C++ is -O2 in every profile) and the
    CMake Release core_bench. This checkout's builds are those of the other
    benchmarks, so that CI builds nothing twice."""
    env = {} if is_root(path) else {"CARGO_TARGET_DIR": os.path.join(out, f"tools-{label}")}
    quiet(["cargo", "build", "-q", "--offline", "-p", "tfwrap-expand"], path, env)
    target = env.get("CARGO_TARGET_DIR", os.path.join(path, "target"))
    tool = os.path.join(target, "debug", "tfwrap-expand")
    if is_root(path):
        cmake = os.path.join(ROOT, "build", "bench-smoke" if smoke else "bench")
    else:
        cmake = os.path.join(out, f"cmake-{label}")
    quiet(["cmake", "-S", path, "-B", cmake, "-DCMAKE_BUILD_TYPE=Release"], path)
    quiet(["cmake", "--build", cmake, f"-j{JOBS}", "--target", "core_bench"], path)
    return tool, os.path.join(cmake, "core_bench")


def fig_build(checkouts, runs, out, smoke):
    # All the jobs the benchmark allows, then two cores as the smallest CI
    # machine has them (cargo then runs two jobs, as it would there). The
    # smoke run (CI) builds once.
    settings = [(f"{JOBS} jobs", (), None),
                ("2 cores", ("taskset", "-c", "0,1"), {"CARGO_BUILD_JOBS": "2"})]
    for cores, prefix, env in settings[:1] if smoke else settings:
        say(f"\n[1] clean `cargo build` (debug) of a 3-function crate, {cores}, {runs} run(s) each, rotating order")
        variants = {label: ("tfwrap", path) for label, path in checkouts.items()}
        variants["peer"] = ("peer", ROOT)
        variants["identity"] = ("identity", ROOT)
        variants["cxx-floor"] = ("cxx-floor", ROOT)
        wall, cpu = build.clean_builds(variants, runs, out, prefix, env)
        med = {v: (timing.median(wall[v]), timing.median(cpu[v])) for v in variants}
        for v in variants:
            say(f"  {v:9s} wall {med[v][0]:6.2f} s   cpu {med[v][1]:6.2f} s   "
                f"(wall {' '.join(f'{x:.2f}' for x in wall[v])}; cpu {' '.join(f'{x:.2f}' for x in cpu[v])})")
        say(f"  identity (the floor) / peer: wall {timing.ratio(med['identity'][0], med['peer'][0]):.2f}x, "
            f"cpu {timing.ratio(med['identity'][1], med['peer'][1]):.2f}x")
        say(f"  cxx-floor (a build script and one C++ file) / peer: "
            f"wall {timing.ratio(med['cxx-floor'][0], med['peer'][0]):.2f}x, "
            f"cpu {timing.ratio(med['cxx-floor'][1], med['peer'][1]):.2f}x")
        for label in checkouts:
            w = timing.ratio(med[label][0], med["peer"][0])
            c = timing.ratio(med[label][1], med["peer"][1])
            report(1, f"clean build wall ({cores}), {label} / peer", f"{w:.2f}x", "<= 0.50x", w <= 0.50, smoke)
            report(1, f"clean build CPU ({cores}), {label} / peer", f"{c:.2f}x", "<= 1.00x", c <= 1.00, smoke)


def fig_check(checkouts, tools, n, runs, out, smoke):
    tokens = [gen.count_tokens(b) for b in gen.BODIES["long"]]
    say(f"\n[2] `cargo check` (debug) of {n:,} annotated functions, bodies of {min(tokens)}–{max(tokens)} "
        f"tokens ({sum(tokens) / len(tokens):.1f} on average), {runs} run(s) each after a warm-up")
    crates = {}

    def make(label, macro, tfwrap=ROOT):
        crate = os.path.join(out, "gen", f"check_{label}")
        subprocess.run([sys.executable, os.path.join(HERE, "gen.py"), crate, "--macro", macro, "--shape", "fns",
                        "--n", str(n), "--bodies", "long", "--tfwrap", tfwrap], check=True)
        crates[label] = crate
        return crate

    texts = {}
    for label, path in checkouts.items():
        make(label, "tfwrap", path)
        expanded = make(f"{label}-expanded", "expanded")
        # The pre-expanded crate is the checkout's own expansion, so the two compile the same code.
        texts[label] = expand.write_expanded(tools[label][0], crates[label], expanded)
    if len(checkouts) == 2 and texts["tfwrap"] == texts["baseline"]:
        say("  (both checkouts expand the crate to the same text: one pre-expanded crate)")
        del crates["baseline-expanded"]
    make("identity", "identity")
    make("plain", "plain")
    # This checkout's smoke run shares expand.py's target directory, where tfwrap is already built.
    target = os.path.join(out, "expand-check" if smoke else "targets-check")
    walls, cpus = expand.check_runs(crates, runs, {"CARGO_TARGET_DIR": target})
    wall = {label: timing.median(w) for label, w in walls.items()}
    cpu = {label: timing.median(c) for label, c in cpus.items()}
    for label in crates:
        say(f"  {label:18s} cpu {cpu[label]:7.3f} s   wall {wall[label]:7.3f} s   "
            f"(cpu {' '.join(f'{x:.3f}' for x in cpus[label])}; wall {' '.join(f'{x:.3f}' for x in walls[label])})")
    # The identity macro's cost over the plain crate is the proc-macro round
    # trip alone, the floor under any macro; it is information, not the target.
    say(f"  identity's extra over plain (the floor): cpu {cpu['identity'] - cpu['plain']:+.3f} s, "
        f"wall {wall['identity'] - wall['plain']:+.3f} s")
    for label in checkouts:
        pre = f"{label}-expanded" if f"{label}-expanded" in crates else "tfwrap-expanded"
        say(f"  {label}'s extra over its pre-expanded crate: cpu {cpu[label] - cpu[pre]:+.3f} s, "
            f"wall {wall[label] - wall[pre]:+.3f} s ({timing.ratio(wall[label], wall[pre]) - 1:+.1%})")
        extra = timing.ratio(cpu[label], cpu[pre]) - 1
        report(2, f"check CPU, {label} over its pre-expanded crate", f"{extra:+.1%}", "<= +10%", extra <= 0.10, smoke)


def module_source(size):
    """`#[tfwrap::unsafe_target_feature("avx2")] pub mod m { … }` of about `size` bytes."""
    sample = gen.source("tfwrap", "mod", 400, "long")
    n = max(4, math.ceil(400 * size / len(sample)))
    return gen.source("tfwrap", "mod", n, "long"), n


def fig_memory(checkouts, tools, sizes, out, smoke):
    say(f"\n[3] tfwrap-expand on one generated module (long bodies), peak resident memory (GNU time)")
    inputs = []
    for mb in sizes:
        path = os.path.join(out, "gen", f"module_{mb:g}MB.rs")
        text, n = module_source(mb * 1e6)
        if not os.path.exists(path) or open(path).read() != text:
            with open(path, "w") as f:
                f.write(text)
        inputs.append((mb, path, len(text.encode()), n))
    for label in checkouts:
        per_byte, points = [], []
        for mb, path, size, n in inputs:
            wall, peak = timing.peak_memory([tools[label][0], path], out)
            per_byte.append(peak / size)
            points.append((size, peak))
            say(f"  {label:9s} {size / 1e6:6.2f} MB ({n:,} fns): {wall:6.2f} s, peak {peak / 2**20:7.1f} MiB, "
                f"{peak / size:6.1f} bytes per input byte")
        largest = per_byte[0]
        if len(per_byte) > 1:
            say(f"  {label}: bytes per byte at {sizes[0]:g} MB / at {sizes[1]:g} MB = "
                f"{per_byte[0] / per_byte[1]:.2f}; growth between them "
                f"{(points[0][1] - points[1][1]) / (points[0][0] - points[1][0]):.1f} bytes per added byte "
                f"(linear where this is near the bytes per byte at {sizes[0]:g} MB)")
        report(3, f"tfwrap-expand peak memory at {sizes[0]:g} MB, {label}", f"{largest:.1f} bytes/byte",
               "<= 20 bytes/byte", largest <= 20, smoke)


def core_rates(binary, smoke):
    args = [binary, "--benchmark_filter=^BM_(ExpandMod|SpecializeMod|ExpandEachFn)/", "--benchmark_format=json"]
    if smoke:
        args.append("--benchmark_min_time=0.001")
    p = subprocess.run(args, capture_output=True, text=True, check=True)
    return {b["name"].split("/")[0]: b["tokens/s"] for b in json.loads(p.stdout)["benchmarks"]}


def runtime_binary(label, path, out, smoke):
    """bench/runtime's harness built against the checkout's tfwrap. The kernels
    are this checkout's for every checkout, so only the macro differs."""
    if is_root(path):
        workspace, target = HERE, os.path.join(HERE, "target", "smoke" if smoke else "full", "runtime")
    else:
        copy = os.path.join(out, f"runtime-src-{label}")
        shutil.rmtree(copy, ignore_errors=True)
        shutil.copytree(os.path.join(HERE, "runtime"), os.path.join(copy, "bench", "runtime"),
                        ignore=shutil.ignore_patterns("target"))
        os.makedirs(os.path.join(copy, "examples", "demo", "src"))
        shutil.copy(os.path.join(ROOT, "examples", "demo", "src", "kernels.rs"),
                    os.path.join(copy, "examples", "demo", "src"))
        manifest = os.path.join(copy, "bench", "runtime", "kern_macro", "Cargo.toml")
        text = open(manifest).read().replace('path = "../../.."', f'path = "{os.path.abspath(path)}"')
        open(manifest, "w").write(text)
        workspace = os.path.join(copy, "bench")
        with open(os.path.join(workspace, "Cargo.toml"), "w") as f:
            f.write('[workspace]\nresolver = "2"\nmembers = ["runtime/kern_macro", "runtime/kern_hand", '
                    '"runtime/harness"]\n\n[profile.release]\ncodegen-units = 1\ndebug = false\n')
        target = os.path.join(out, f"runtime-{label}")
    quiet(["cargo", "build", "-q", "--release", "--offline", "-p", "bench_runtime", "--bin", "bench_runtime"],
          workspace, {"CARGO_TARGET_DIR": target})
    return os.path.join(target, "release", "bench_runtime")


def machine_code(binary, name):
    import asm  # bench/runtime/asm.py
    table = asm.symbols(binary)
    if name not in table:
        return None
    return asm.normalise(*asm.listing(binary, table, name), table[name][1])


def fig_no_loss(checkouts, tools, rounds, out, smoke):
    base = "baseline" if "baseline" in checkouts else "tfwrap"
    say(f"\n[4] no loss: core_bench expansion rates, tfwrap / {base}"
        + ("" if base == "baseline" else " (no baseline given: tfwrap against itself, the noise)")
        + f", {rounds} round(s), rotating order")
    labels = ["tfwrap", "baseline"] if base == "baseline" else ["tfwrap", "tfwrap again"]
    binaries = {"tfwrap": tools["tfwrap"][1], "baseline": tools[base][1], "tfwrap again": tools["tfwrap"][1]}
    rates = {label: [] for label in labels}
    for i in range(rounds):
        for label in labels[i % 2:] + labels[:i % 2]:
            rates[label].append(core_rates(binaries[label], smoke))
    other = labels[1]
    for bench in rates["tfwrap"][0]:
        a = timing.median([r[bench] for r in rates["tfwrap"]])
        b = timing.median([r[bench] for r in rates[other]])
        say(f"  {bench:16s} tfwrap {a / 1e6:6.2f} M tokens/s, {other} {b / 1e6:6.2f} M tokens/s")
        report(4, f"expansion rate {bench}, tfwrap / {other}", f"{a / b:.3f}x", ">= 0.97x", a / b >= 0.97, smoke)

    if os.uname().machine != "x86_64":
        say("  machine code: skipped (x86_64 only)")
        return
    say(f"\n[4] no loss: machine code of the wrapped kernels (bench/runtime, release), tfwrap against "
        + ("the baseline" if base == "baseline" else "the hand-written wrapper"))
    sys.path.insert(0, os.path.join(HERE, "runtime"))
    bins = {label: runtime_binary(label, path, out, smoke) for label, path in checkouts.items()}
    same = True
    if base == "baseline":
        for name in RUNTIME_SYMBOLS:
            a, b = machine_code(bins["tfwrap"], name), machine_code(bins["baseline"], name)
            ok = a is not None and a == b
            same &= ok
            say(f"  {name}: tfwrap {len(a) if a else 'missing'}, baseline {len(b) if b else 'missing'} "
                f"instructions: {'identical' if ok else 'DIFFERENT'}")
    a = machine_code(bins["tfwrap"], "kern_macro::dot::_impl_dot")
    h = machine_code(bins["tfwrap"], "kern_hand::dot::_impl_dot")
    ok = a is not None and a == h
    same &= ok
    say(f"  tfwrap's kern_macro::dot::_impl_dot against kern_hand's: {'identical' if ok else 'DIFFERENT'}"
        f" ({len(a) if a else 'missing'} and {len(h) if h else 'missing'} instructions)")
    report(4, "wrapped kernels' machine code" + (", tfwrap vs baseline and vs hand" if base == "baseline"
                                                 else ", tfwrap vs hand"),
           "identical" if same else "different", "identical", same, smoke)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--smoke", action="store_true", help="tiny sizes, one run, no claims")
    ap.add_argument("--tfwrap", default=ROOT, help="the tfwrap checkout to measure (default: this one)")
    ap.add_argument("--baseline", help="a second checkout, measured side by side")
    ap.add_argument("--runs", type=int, default=3, help="runs of each build and check (default 3)")
    ap.add_argument("--rounds", type=int, default=5, help="core_bench rounds (default 5)")
    ap.add_argument("--only", default="1,2,3,4", help="figures to measure, e.g. 1,3")
    a = ap.parse_args()
    os.environ["CARGO_BUILD_JOBS"] = JOBS
    only = {int(x) for x in a.only.split(",")}
    checkouts = {"tfwrap": os.path.abspath(a.tfwrap)}
    if a.baseline and os.path.realpath(a.baseline) != os.path.realpath(a.tfwrap):
        checkouts["baseline"] = os.path.abspath(a.baseline)
    runs, rounds = (1, 1) if a.smoke else (a.runs, a.rounds)
    n, sizes = (100, [0.5, 0.1]) if a.smoke else (20_000, [25, 5])
    out = build.out_dir(a.smoke)
    os.makedirs(os.path.join(out, "gen"), exist_ok=True)

    say("tfwrap performance targets" + (" (smoke run: tiny sizes, no claims)" if a.smoke else ""))
    say(f"machine: {timing.machine()}")
    say(f"load average at the start: {timing.load()}")
    for label, path in checkouts.items():
        say(f"{label}: {describe(path)}")
    say(f"command: {' '.join([os.path.relpath(sys.argv[0], ROOT)] + sys.argv[1:])}")
    tools = {}
    if only & {2, 3, 4}:
        say("building tfwrap-expand (cargo) and core_bench (CMake Release) for each checkout …")
        tools = {label: build_tools(label, path, out, a.smoke) for label, path in checkouts.items()}
    if 1 in only:
        fig_build(checkouts, runs, out, a.smoke)
    if 2 in only:
        fig_check(checkouts, tools, n, runs, out, a.smoke)
    if 3 in only:
        fig_memory(checkouts, tools, sizes, out, a.smoke)
    if 4 in only:
        fig_no_loss(checkouts, tools, rounds, out, a.smoke)

    say(f"\nload average at the end: {timing.load()}")
    say("summary:")
    for figure, text, value, target, verdict in results:
        say(f"  [{figure}] {text:58s} {value:>17s}  target {target:17s} {verdict}")


if __name__ == "__main__":
    main()
