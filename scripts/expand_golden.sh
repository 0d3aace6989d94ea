#!/usr/bin/env bash
# Golden test of tfwrap-expand: each tests/expand/NAME.rs expands to
# NAME.expanded.rs, its errors (if any) are NAME.stderr with exit status 1,
# and an expansion without errors compiles under rustc.
# With --update, rewrites the expected files instead.
set -euo pipefail
tool=$(realpath "$1")
update=${2:-}
dir=$(cd "$(dirname "$0")/../tests/expand" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
for src in "$dir"/*.rs; do
  case "$src" in *.expanded.rs) continue ;; esac
  name=$(basename "$src" .rs)
  status=0
  (cd "$dir" && "$tool" "$name.rs" >"$tmp/out" 2>"$tmp/err") || status=$?
  if [ "$update" = --update ]; then
    cp "$tmp/out" "$dir/$name.expanded.rs"
    if [ -s "$tmp/err" ]; then cp "$tmp/err" "$dir/$name.stderr"; else rm -f "$dir/$name.stderr"; fi
    continue
  fi
  want_err=/dev/null
  [ -f "$dir/$name.stderr" ] && want_err=$dir/$name.stderr
  want_status=0
  [ -s "$want_err" ] && want_status=1
  if ! diff -u "$dir/$name.expanded.rs" "$tmp/out"; then failed=1; fi
  if ! diff -u "$want_err" "$tmp/err"; then failed=1; fi
  if [ "$status" != "$want_status" ]; then
    echo "$name: exit status $status, expected $want_status"
    failed=1
  fi
  if [ "$want_status" = 0 ] && command -v rustc >/dev/null; then
    if ! rustc --edition 2021 --crate-type lib --crate-name expanded -o "$tmp/lib.rlib" \
      "$tmp/out"; then
      echo "$name: the expansion does not compile"
      failed=1
    fi
  fi
done
[ "$failed" = 0 ] && echo "tfwrap-expand golden files: ok"
exit "$failed"
