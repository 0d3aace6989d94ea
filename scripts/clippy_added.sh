#!/usr/bin/env bash
# Clippy, at its default levels, finds nothing in the expansion that it does
# not find in the same code without the attribute (tests/e2e/clippy; its
# feature `plain` leaves the attribute out). The clean cases must stay clean
# (warnings are errors there); on the code that clippy warns on (feature
# `warned`) each warning of the annotated build must be one of the plain
# build's, at the same place, and not reported more often.
set -euo pipefail
cd "$(dirname "$0")/.."
pkg=tfwrap-e2e-clippy
cargo clippy -q --offline -p "$pkg"
cargo clippy -q --offline -p "$pkg" --features plain

# "file:line:col lint" of each clippy warning in the crate, one per line.
warnings() {
  cargo clippy -q --offline -p "$pkg" --features "warned $1" --message-format=json |
    python3 -c '
import json, sys
for line in sys.stdin:
    m = json.loads(line)
    if m.get("reason") != "compiler-message" or "tfwrap-e2e-clippy" not in m["package_id"]:
        continue
    d = m["message"]
    if not d.get("code") or not d["code"]["code"].startswith("clippy::"):
        continue
    s = next(s for s in d["spans"] if s["is_primary"])
    print("%s:%d:%d %s" % (s["file_name"], s["line_start"], s["column_start"], d["code"]["code"]))
'
}
plain=$(warnings plain | sort)
annotated=$(warnings "" | sort)
[ -n "$plain" ] || { echo "clippy_added: no baseline warning in the warned cases" >&2; exit 1; }
added=$(comm -13 <(echo "$plain") <(echo "$annotated"))
if [ -n "$added" ]; then
  echo "clippy_added: warnings the attribute adds:" >&2
  echo "$added" >&2
  exit 1
fi
echo "clippy_added: no added warning ($(echo "$plain" | wc -l) in the plain warned cases," \
  "$(echo "$annotated" | grep -c . || true) annotated)"
