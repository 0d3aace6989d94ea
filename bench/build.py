#!/usr/bin/env python3
"""Clean debug build (`cargo build` from an empty target directory) of a small
user crate with three annotated functions, on tfwrap, on the syn-based peer
and on the identity macro: paired runs in rotating order, medians of wall and
CPU time, and the ratios between them.

  build.py [--runs R] [--smoke] [--skip MACRO] [--tfwrap DIR]
"""
import argparse
import os
import shutil
import subprocess
import sys

import timing

HERE = os.path.dirname(os.path.abspath(__file__))
VARIANTS = ["tfwrap", "peer", "identity"]


def out_dir(smoke):
    # Smoke runs (CI) get their own crates and target directories, so that one
    # running beside a full measurement cannot swap the crates under it.
    return os.path.join(HERE, "target", "smoke" if smoke else "full")


def clean_builds(variants, runs, out, prefix=(), env=None):
    """Clean builds of {label: (macro, tfwrap_dir)}, paired in rotating order,
    each command run under `prefix` (e.g. `taskset -c 0,1`) with `env` added.
    Returns {label: [wall]}, {label: [cpu]}."""
    labels = list(variants)
    crates, targets = {}, {}
    for v, (macro, tfwrap) in variants.items():
        crates[v] = os.path.join(out, "gen", f"build_{v}")
        targets[v] = os.path.join(out, "build", v)
        subprocess.run([sys.executable, os.path.join(HERE, "gen.py"), crates[v], "--macro", macro, "--n", "3", "--tfwrap", tfwrap], check=True)
        subprocess.run(["cargo", "generate-lockfile", "--offline", "-q"], cwd=crates[v], check=True)
    wall = {v: [] for v in labels}
    cpu = {v: [] for v in labels}
    for i in range(runs):
        order = labels[i % len(labels):] + labels[:i % len(labels)]
        for v in order:
            shutil.rmtree(targets[v], ignore_errors=True)
            w, c, _ = timing.run([*prefix, "cargo", "build", "-q"], crates[v],
                                 dict(env or {}, CARGO_TARGET_DIR=targets[v]))
            wall[v].append(w)
            cpu[v].append(c)
    return wall, cpu


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=10)
    ap.add_argument("--smoke", action="store_true", help="one run each, no timing claims")
    ap.add_argument("--skip", action="append", default=[], help="leave out a macro (repeatable)")
    ap.add_argument("--tfwrap", default=os.path.dirname(HERE),
                    help="the tfwrap crate to measure (default: this checkout)")
    a = ap.parse_args()
    global VARIANTS
    VARIANTS = [v for v in VARIANTS if v not in a.skip]
    runs = 1 if a.smoke else a.runs
    wall, cpu = clean_builds({v: (v, a.tfwrap) for v in VARIANTS}, runs, out_dir(a.smoke))
    print(f"clean `cargo build` (debug) of a 3-function crate, {runs} paired run(s)")
    print(f"machine: {timing.machine()}")
    if a.smoke or a.skip:
        print("smoke or partial run: no ratios")
        for v in VARIANTS:
            print(f"  {v}: wall {[round(x, 2) for x in wall[v]]} cpu {[round(x, 2) for x in cpu[v]]}")
        return
    med = {v: (timing.median(wall[v]), timing.median(cpu[v])) for v in VARIANTS}
    for v in VARIANTS:
        print(f"  {v:9s} wall {med[v][0]:6.2f} s   cpu {med[v][1]:6.2f} s   "
              f"(wall runs: {' '.join(f'{x:.2f}' for x in wall[v])})")
    for a_, b_ in [("tfwrap", "peer"), ("tfwrap", "identity"), ("peer", "identity")]:
        print(f"  {a_}/{b_}: wall {timing.ratio(med[a_][0], med[b_][0]):.2f}x   "
              f"cpu {timing.ratio(med[a_][1], med[b_][1]):.2f}x")


if __name__ == "__main__":
    main()
