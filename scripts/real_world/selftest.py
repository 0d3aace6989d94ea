#!/usr/bin/env python3
"""Checks the parts of check_crate.py whose mistakes would pass a crate
that should fail (or the reverse) without any crate showing it: the
warning comparison across moved lines, the failed tests' names, the
manifest edits, and the lifted `unsafe_code` policy. scripts/real_world.sh
runs it first; it takes no cargo.

  selftest.py
"""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_crate  # noqa: E402
from check_crate import ATTR, Diag  # noqa: E402


def crate(tmp, manifest=""):
    c = check_crate.Crate("/nonexistent/demo-1.0.0", tmp, "/repo", os.path.join(tmp, "target"))
    os.makedirs(c.dir)
    c.write_manifest(manifest)
    return c


def warning(c, step, line, text, message="unused variable: `x`", code="unused_variables"):
    return Diag(step, os.path.join(c.dir, "src/lib.rs"), line, 9, "warning", code, message,
                f"warning: {message} at {line}", text)


class CompareWarnings(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.c = crate(self.tmp.name)
        self.c.work = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def added(self, base, annotated):
        old = check_crate.log
        check_crate.log = lambda *a: None
        try:
            return check_crate.compare_warnings(self.c, base, annotated)
        finally:
            check_crate.log = old

    def test_cases(self):
        c = self.c
        line = "    let x = 1;"
        cases = [
            # (name, baseline, annotated, how many added)
            ("the same warning, moved down by attribute lines",
             [warning(c, "build", 10, line)], [warning(c, "build", 14, line)], 0),
            ("the attribute put on the item's own line",
             [warning(c, "build", 3, "pub fn f() { let x = 1; }")],
             [warning(c, "build", 3, ATTR + " pub fn f() { let x = 1; }")], 0),
            ("a second one of a kind the baseline has once",
             [warning(c, "build", 10, line)],
             [warning(c, "build", 10, line), warning(c, "build", 20, line)], 1),
            ("the baseline's warning, but from another command",
             [warning(c, "build", 10, line)], [warning(c, "clippy", 10, line)], 1),
            ("another lint on the same line",
             [warning(c, "clippy", 10, line)],
             [warning(c, "clippy", 10, line, "length comparison to zero", "clippy::len_zero")], 1),
            ("one fewer is not a failure", [warning(c, "build", 10, line)], [], 0),
        ]
        for name, base, annotated, n in cases:
            with self.subTest(name):
                self.assertEqual(len(self.added(base, annotated)), n)
        with open(os.path.join(self.tmp.name, "added-warnings.txt")) as f:
            self.assertEqual(f.read(), "")  # the last case wrote it: nothing added


class TestOutcome(unittest.TestCase):
    OUTPUT = """\
running 3 tests
test a::b ... ok
test a::c ... FAILED
test a::d ... ignored
test result: FAILED. 1 passed; 1 failed; 1 ignored; 0 measured; 0 filtered out

   Doc-tests demo
test src/guard.rs - guard::unprotected (line {line}) ... FAILED
test result: FAILED. 4 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out
"""

    def test_counts_and_names(self):
        base = check_crate.test_outcome(self.OUTPUT.format(line=440), 101)
        moved = check_crate.test_outcome(self.OUTPUT.format(line=452), 101)
        self.assertEqual(base[:3], (5, 2, 1))
        self.assertEqual(base[4], ["a::c", "src/guard.rs - guard::unprotected"])
        # The attribute lines move a doctest; it is still the same test.
        self.assertEqual(base[4], moved[4])

    def test_a_run_that_passes_names_nothing(self):
        out = "test result: ok. 7 passed; 0 failed; 2 ignored; 0 measured; 0 filtered out\n"
        self.assertEqual(check_crate.test_outcome(out, 0)[:3] + (check_crate.test_outcome(out, 0)[4],),
                         (7, 0, 2, []))


class Rerun(unittest.TestCase):
    class Runs:
        def __init__(self, *runs):
            self.runs = list(runs)

        def run_tests(self, name):
            return 0, 0, 0, [], self.runs.pop(0)

    def test_a_test_failing_once_is_flaky(self):
        old = check_crate.log
        check_crate.log = lambda *a: None
        try:
            stable, flaky = check_crate.rerun_failures(
                self.Runs(["b", "c"]), "again", ["a", "b"], {"z"})
        finally:
            check_crate.log = old
        self.assertEqual(stable, ["b"])
        self.assertEqual(flaky, {"a", "c", "z"})


class Manifest(unittest.TestCase):
    MANIFEST = """\
[package]
name = "demo"

[dependencies.futures-core]
version = "0.3"

[dev-dependencies]
quickcheck = "0.9"
futures = "0.3"
rand = "0.7"

[dev-dependencies.futures-03-dep]
version = "0.3.1"
package = "futures"

[[example]]
name = "shipped"

[[example]]
name = "stripped"

[[test]]
name = "gone"
path = "tests/gone/main.rs"
"""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.c = crate(self.tmp.name, self.MANIFEST)

    def tearDown(self):
        self.tmp.cleanup()

    def test_dev_dependency_under_its_name_and_renamed(self):
        names = self.c.remove_dev_dep("futures")
        self.assertEqual(names, ["futures", "futures-03-dep"])
        text = self.c.manifest()
        self.assertNotIn("futures = ", text)
        self.assertNotIn("futures-03-dep", text)
        self.assertIn("[dependencies.futures-core]", text)  # a normal dependency stays
        self.assertIn('quickcheck = "0.9"', text)
        self.assertEqual(self.c.remove_dev_dep("futures"), [])

    def test_targets_debian_does_not_ship(self):
        os.makedirs(os.path.join(self.c.dir, "examples"))
        open(os.path.join(self.c.dir, "examples", "shipped.rs"), "w").close()
        old = check_crate.log
        check_crate.log = lambda *a: None
        try:
            self.c.drop_missing_targets()
        finally:
            check_crate.log = old
        text = self.c.manifest()
        self.assertIn('name = "shipped"', text)
        self.assertNotIn('name = "stripped"', text)
        self.assertNotIn('name = "gone"', text)
        self.assertIn('rand = "0.7"', text)


class LiftUnsafeCode(unittest.TestCase):
    def test_other_lints_keep_their_lines(self):
        cases = [
            # (written, lifted)
            ("#![deny(\n    anonymous_parameters,\n    const_err,\n    unsafe_code,\n    unused\n)]",
             "#![deny(\n    anonymous_parameters,\n    const_err,\n    unused\n)]"),
            ("#![deny(const_err, unsafe_code)]", "#![deny(const_err)]"),
            ("#![forbid(unsafe_code, missing_docs,)]", "#![forbid( missing_docs,)]"),
            ("#![forbid(\n    unsafe_code,\n)]", "\n\n"),
            ("#![forbid(unsafe_code)]", ""),
            ("#![deny(unsafe_op_in_unsafe_fn)]", "#![deny(unsafe_op_in_unsafe_fn)]"),
        ]
        for written, lifted in cases:
            with self.subTest(written=written):
                self.assertEqual(check_crate.UNSAFE_CODE_POLICY.sub(
                    check_crate.without_unsafe_code, written), lifted)


if __name__ == "__main__":
    unittest.main(verbosity=1)
