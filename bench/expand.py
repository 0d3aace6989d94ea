#!/usr/bin/env python3
"""Expansion cost in rustc of crates with N annotated functions (debug profile):

- `expand_crate` from `RUSTFLAGS=-Ztime-passes cargo check` (RUSTC_BOOTSTRAP=1)
  for tfwrap, the identity macro and the syn-based peer;
- `cargo check` wall time of the tfwrap crate against the same crate written
  out already expanded;

each for N attributes on N functions (fns), one attribute on a module of N
functions (mod), and one `unsafe_target_feature_specialize("sse2", "avx2,fma")`
on a module of N functions (specialize). Runs are paired in rotating order after a
warm-up; only the user crate is rebuilt (its source is touched).

  expand.py [--n N] [--runs R] [--smoke] [--skip MACRO] [--tfwrap DIR] [--expand-tool PATH]
"""
import argparse
import os
import re
import subprocess
import sys

import timing

HERE = os.path.dirname(os.path.abspath(__file__))
CASES = [(shape, macro) for shape, macros in [
    ("fns", ["tfwrap", "identity", "peer", "expanded"]),
    ("mod", ["tfwrap", "identity", "peer", "expanded"]),
    ("specialize", ["tfwrap", "identity", "expanded"]),
] for macro in macros]
PASS = re.compile(r"^time:\s+([0-9.]+);.*\t(expand_crate|total)$", re.M)


def touch(crate):
    os.utime(os.path.join(crate, "src", "lib.rs"))


def write_expanded(tool, crate, expanded_crate):
    """Writes the expansion of `crate`'s source by `tool` (tfwrap-expand) as
    `expanded_crate`'s source; returns the text. An unchanged file is left alone."""
    source = os.path.join(crate, "src", "lib.rs")
    text = subprocess.run([tool, source], check=True, capture_output=True, text=True).stdout
    target = os.path.join(expanded_crate, "src", "lib.rs")
    if open(target).read() != text:
        with open(target, "w") as f:
            f.write(text)
    return text


def check_runs(crates, runs, env):
    """`cargo check` of {label: crate} after one warm-up each, paired in rotating
    order, the user crate touched each time: the wall time and the CPU time
    (user + system of cargo and the rustc it waits for) of each run.
    Returns ({label: [wall]}, {label: [cpu]})."""
    labels = list(crates)
    for label in labels:
        touch(crates[label])
        timing.run(["cargo", "check", "-q"], crates[label], env)
    walls = {label: [] for label in labels}
    cpus = {label: [] for label in labels}
    for i in range(runs):
        for label in labels[i % len(labels):] + labels[:i % len(labels)]:
            touch(crates[label])
            wall, cpu, _ = timing.run(["cargo", "check", "-q"], crates[label], env)
            walls[label].append(wall)
            cpus[label].append(cpu)
    return walls, cpus


def out_dir(smoke):
    # Smoke runs (CI) get their own crates and target directories, so that one
    # running beside a full measurement cannot swap the crates under it.
    return os.path.join(HERE, "target", "smoke" if smoke else "full")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--n", type=int, default=20_000)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--smoke", action="store_true", help="N=100, one run, no timing claims")
    ap.add_argument("--skip", action="append", default=[], help="leave out a macro (repeatable)")
    ap.add_argument("--tfwrap", default=os.path.dirname(HERE),
                    help="the tfwrap crate to measure (default: this checkout)")
    ap.add_argument("--expand-tool", help="tfwrap-expand binary: write the pre-expanded crates with it "
                    "instead of from the known expansion shape")
    a = ap.parse_args()
    global CASES
    CASES = [c for c in CASES if c[1] not in a.skip]
    n, runs = (100, 1) if a.smoke else (a.n, a.runs)
    out = out_dir(a.smoke)
    crates = {}
    for shape, macro in CASES:
        crate = os.path.join(out, "gen", f"expand_{shape}_{macro}")
        subprocess.run([sys.executable, os.path.join(HERE, "gen.py"), crate, "--macro", macro,
                        "--shape", shape, "--n", str(n), "--tfwrap", a.tfwrap], check=True)
        crates[(shape, macro)] = crate
    if a.expand_tool:
        for shape in {c[0] for c in CASES if c[1] == "expanded"}:
            write_expanded(a.expand_tool, crates[(shape, "tfwrap")], crates[(shape, "expanded")])
    tp_env = {"CARGO_TARGET_DIR": os.path.join(out, "expand-tp"),
              "RUSTC_BOOTSTRAP": "1", "RUSTFLAGS": "-Ztime-passes"}
    check_env = {"CARGO_TARGET_DIR": os.path.join(out, "expand-check")}
    # Warm-up: dependencies built once per target directory, and caches filled.
    for case, crate in crates.items():
        for env in (tp_env, check_env):
            touch(crate)
            timing.run(["cargo", "check", "-q"], crate, env)

    expand = {c: [] for c in CASES}
    total = {c: [] for c in CASES}
    check = {c: [] for c in CASES}
    check_cpu = {c: [] for c in CASES}
    for i in range(runs):
        order = CASES[i % len(CASES):] + CASES[:i % len(CASES)]
        for case in order:
            crate = crates[case]
            touch(crate)
            _, _, err = timing.run(["cargo", "check", "-q"], crate, tp_env, capture=True)
            # cargo's own probes of rustc print passes too; the user crate's come last.
            passes = {name: float(t) for t, name in PASS.findall(err)}
            expand[case].append(passes["expand_crate"])
            total[case].append(passes["total"])
            touch(crate)
            w, c, _ = timing.run(["cargo", "check", "-q"], crate, check_env)
            check[case].append(w)
            check_cpu[case].append(c)

    print(f"`cargo check` (debug) of generated crates, N = {n} functions, {runs} paired run(s)")
    print(f"machine: {timing.machine()}")
    print(f"pre-expanded crates written by {a.expand_tool or 'gen.py (the known expansion shape)'}")
    if a.smoke or a.skip:
        print("smoke or partial run: no ratios")
        for case in CASES:
            print(f"  {case[0]} {case[1]}: expand_crate {expand[case]}, check {[round(x, 3) for x in check[case]]}")
        return
    med = lambda d, c: timing.median(d[c])
    print(f"  {'case':22s} {'expand_crate':>12s} {'rustc total':>12s} {'check wall':>11s} {'check cpu':>10s}")
    for case in CASES:
        print(f"  {case[0] + ' ' + case[1]:22s} {med(expand, case):11.3f}s {med(total, case):11.3f}s "
              f"{med(check, case):10.3f}s {med(check_cpu, case):9.3f}s")
    print("ratios of medians:")
    for shape in ("fns", "mod"):
        e = lambda m: med(expand, (shape, m))
        print(f"  {shape}: expand_crate tfwrap/identity {timing.ratio(e('tfwrap'), e('identity')):.2f}x, "
              f"peer/identity {timing.ratio(e('peer'), e('identity')):.2f}x, "
              f"tfwrap/peer {timing.ratio(e('tfwrap'), e('peer')):.2f}x")
    e = lambda m: med(expand, ("specialize", m))
    print(f"  specialize: expand_crate tfwrap/identity {timing.ratio(e('tfwrap'), e('identity')):.2f}x "
          f"(identity emits one copy, tfwrap two)")
    for shape in ("fns", "mod", "specialize"):
        k = lambda m: med(check, (shape, m))
        extra = "" if shape == "specialize" else f", peer/pre-expanded {timing.ratio(k('peer'), k('expanded')):.3f}x"
        print(f"  {shape}: check wall tfwrap/pre-expanded {timing.ratio(k('tfwrap'), k('expanded')):.3f}x{extra}")


if __name__ == "__main__":
    main()
