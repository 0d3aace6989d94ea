#!/usr/bin/env python3
"""Checks HACKING.md's "The files, one job each" against the sources: every
.h and .cpp of syntax/ and src/ is listed, and a file includes only files of
its own entry or of the entries listed above it in its folder's table."""
import os
import re
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
HELD = {"syntax", "src"}


def ranks(section, folder):
    part = section[section.index("`%s/`:" % folder):]
    part = part[:part.index("\n\n", part.index("|"))]
    rank = {}
    rows = [l for l in part.splitlines() if l.startswith("| `")]
    for i, row in enumerate(rows):
        for name in re.findall(r"`([a-z_0-9.]+)`", row.split("|")[1]):
            rank[name[:-2] if name.endswith(".h") else name] = i
    return rank


def main():
    text = open(os.path.join(ROOT, "HACKING.md"), encoding="utf-8").read()
    start = text.index("## The files, one job each")
    section = text[start:text.index("\n## ", start + 1)]
    failed = False
    for folder in ("syntax", "src"):
        rank = ranks(section, folder)
        for f in sorted(os.listdir(os.path.join(ROOT, folder))):
            if not f.endswith((".h", ".cpp")):
                continue
            base = f.rsplit(".", 1)[0]
            if base not in rank:
                print(f"{folder}/{f}: not listed in HACKING.md's \"The files, one job each\"")
                failed = True
                continue
            source = open(os.path.join(ROOT, folder, f), encoding="utf-8").read()
            for inc in re.findall(r'#include "%s/([a-z_0-9]+)\.h"' % folder, source):
                if rank.get(inc, -1) > rank[base]:
                    held = folder in HELD
                    print(f"{folder}/{f} includes {inc}.h, listed below it"
                          + ("" if held else " (src/ is not held to the order yet)"))
                    failed |= held
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
