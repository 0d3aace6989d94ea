#!/usr/bin/env python3
"""Lints what tfwrap's attributes generate, as its users' clippy sees it.

    clippy_expansions.py [CARGO CLIPPY ARGS...]   run `cargo clippy` and check
    clippy_expansions.py --from FILE [DIR]       check cargo's JSON messages
                                                 (paths relative to DIR, the
                                                 repository by default)
    clippy_expansions.py --self-test             check the fixture crate

Runs `cargo clippy --message-format=json` with the given arguments (packages,
targets) and fails on every diagnostic whose primary span lies in code that
the attributes generated; the crates' own lints are counted but do not fail.

A diagnostic is in generated code when its primary span
  - comes from an expansion of tfwrap's attributes (the JSON's `expansion`
    chain names `unsafe_target_feature...`), or
  - lies inside an `#[unsafe_target_feature...]` or `#[for_target_feature]`
    attribute of the source. rustc reports a token made at the call site there
    and drops the expansion from the JSON, so this is the case that catches
    what the wrapper adds (`unsafe` blocks, inner functions, dispatchers).
A lint on a token that the expansion copies from the user's code (a
signature, a trait path) lands on that code and is not told apart from the
user's own lint at the same place.

The self-test builds tests/lint-expansions, whose lines say what they expect:
`//~ GENERATED LINT` (reported as generated) and `//~ USER LINT` (seen, but
the crate's own), each `^` after `~` one line up; every expectation must be
met, and nothing else may count as generated.
"""

import json
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FIXTURE = os.path.join(ROOT, "tests", "lint-expansions")
MACRO_NAME = "unsafe_target_feature"
# The attributes whose text is the call site of generated tokens: the two
# entries, by any path (`tfwrap::…`), and the marker a specialized module's
# items carry.
ATTR_START = re.compile(
    rb"#\s*\[\s*(?:(?:::\s*)?tfwrap\s*::\s*)?(?:unsafe_target_feature\w*|for_target_feature)\b"
)
EXPECT = re.compile(r"//~(\^*)\s*(GENERATED|USER)\s+(\S+)")


def attribute_ranges(text):
    """Byte ranges [start, end) of the attributes ATTR_START finds in text."""
    ranges = []
    for m in ATTR_START.finditer(text):
        depth, i, n = 0, m.start(), len(text)
        while i < n:
            c = text[i : i + 1]
            if c == b'"':
                # Arguments are string literals: skip one, escapes included.
                i += 1
                while i < n and text[i : i + 1] != b'"':
                    i += 2 if text[i : i + 1] == b"\\" else 1
            elif c == b"[":
                depth += 1
            elif c == b"]":
                depth -= 1
                if depth == 0:
                    break
            i += 1
        ranges.append((m.start(), i + 1))
    return ranges


class Sources:
    """The attribute ranges of each file, read once; paths as cargo gives them."""

    def __init__(self, base):
        self.base = base
        self.cache = {}

    def in_attribute(self, span):
        path = span["file_name"]
        if not os.path.isabs(path):
            path = os.path.join(self.base, path)
        if path not in self.cache:
            try:
                with open(path, "rb") as f:
                    self.cache[path] = attribute_ranges(f.read())
            except OSError:
                self.cache[path] = []
        lo, hi = span["byte_start"], span["byte_end"]
        return any(a <= lo and hi <= b for a, b in self.cache[path])


def from_macro(span):
    e = span.get("expansion")
    while e:
        if MACRO_NAME in (e.get("macro_decl_name") or ""):
            return True
        e = e["span"].get("expansion")
    return False


def classify(messages, base):
    """(generated, user): the distinct lint diagnostics, each as
    (code, file, line, column, rendered), split by where their primary span is."""
    sources = Sources(base)
    generated, user, seen = [], [], set()
    for m in messages:
        if m.get("reason") != "compiler-message":
            continue
        d = m["message"]
        if d["level"] not in ("warning", "error"):
            continue
        primary = [s for s in d["spans"] if s["is_primary"]]
        if not primary:
            continue  # "aborting due to …" and the like
        s = primary[0]
        code = (d.get("code") or {}).get("code") or d["message"]
        key = (code, s["file_name"], s["byte_start"], s["byte_end"], d["message"])
        if key in seen:
            continue  # the same lint in the lib and its test target
        seen.add(key)
        row = (code, s["file_name"], s["line_start"], s["column_start"], d.get("rendered") or "")
        if any(from_macro(p) or sources.in_attribute(p) for p in primary):
            generated.append(row)
        else:
            user.append(row)
    return generated, user


def run_clippy(args, cwd, env=None):
    cmd = ["cargo", "clippy", "--offline", "--message-format=json"] + args
    proc = subprocess.run(cmd, cwd=cwd, env=env, stdout=subprocess.PIPE, universal_newlines=True)
    messages = [json.loads(line) for line in proc.stdout.splitlines() if line.startswith("{")]
    return proc.returncode, messages


def report(generated, user):
    sys.stdout.flush()
    for row in generated:
        sys.stdout.write(row[4])
    print(
        "clippy_expansions: %d lint(s) in generated code, %d in the crates' own code (not counted)"
        % (len(generated), len(user))
    )


def check(args):
    base = ROOT
    if args[:1] == ["--from"]:
        with open(args[1]) as f:
            messages = [json.loads(line) for line in f if line.startswith("{")]
        base = args[2] if len(args) > 2 else ROOT
        status = 0
    else:
        status, messages = run_clippy(args, ROOT)
    generated, user = classify(messages, base)
    report(generated, user)
    if status != 0 and not generated:
        print("clippy_expansions: cargo clippy failed (status %d)" % status, file=sys.stderr)
        for m in messages:
            if m.get("reason") == "compiler-message" and m["message"]["level"] == "error":
                sys.stderr.write(m["message"].get("rendered") or "")
    return 1 if generated or status != 0 else 0


def self_test():
    want = set()
    src = os.path.join(FIXTURE, "src")
    for name in sorted(os.listdir(src)):
        with open(os.path.join(src, name)) as f:
            for line_no, line in enumerate(f, 1):
                for up, kind, code in EXPECT.findall(line):
                    want.add((kind, "src/" + name, line_no - len(up), code))
    env = dict(os.environ, CARGO_TARGET_DIR=os.path.join(ROOT, "target", "lint-expansions"))
    _, messages = run_clippy(["--all-targets"], FIXTURE, env)
    generated, user = classify(messages, FIXTURE)
    got = {("GENERATED", f, line, code) for code, f, line, _, _ in generated}
    got |= {("USER", f, line, code) for code, f, line, _, _ in user}
    ok = True
    for kind, f, line, code in sorted(want - got, key=lambda w: (w[1], w[2])):
        print("clippy_expansions self-test: %s:%d: expected %s %s, not seen" % (f, line, kind, code))
        ok = False
    # A generated lint that no line expects is a fault of the classification.
    for kind, f, line, code in sorted(got - want, key=lambda w: (w[1], w[2])):
        if kind == "GENERATED":
            print("clippy_expansions self-test: %s:%d: %s counted as generated, not expected" % (f, line, code))
            ok = False
    if not want:
        print("clippy_expansions self-test: the fixture expects nothing")
        ok = False
    print("clippy_expansions self-test: %s (%d expectations)" % ("ok" if ok else "FAILED", len(want)))
    return 0 if ok else 1


def main(argv):
    if argv[:1] in (["-h"], ["--help"]):
        print(__doc__)
        return 0
    if argv[:1] == ["--self-test"]:
        return self_test()
    return check(argv)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
