#!/usr/bin/env bash
# Depth and size limits of tfwrap-expand, which runs the macros' own entry
# points: each generated input must expand, or be refused with the error
# that names the limit, without a crash. Prints time and peak memory per
# case, and the time per MB of modules of growing size (linear growth keeps
# that figure flat). A benchmark in part: it asserts outcomes, never timings.
#
#   scripts/limits.sh [--smoke] [TFWRAP_EXPAND]
#
# The full run goes up to a 50 MB module (about 6 GB of memory); --smoke, as
# CI runs it, stops at 4 MB. The tool defaults to a Release build of its own.
set -euo pipefail
cd "$(dirname "$0")/.."

smoke=0
tool=""
for a in "$@"; do
  case "$a" in
    --smoke) smoke=1 ;;
    -h|--help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) tool=$a ;;
  esac
done
if [ -z "$tool" ]; then
  cmake -S . -B build/limits -DCMAKE_BUILD_TYPE=Release -DTFWRAP_BENCH=OFF >/dev/null
  cmake --build build/limits -j"$(nproc)" --target tfwrap-expand >/dev/null
  tool=build/limits/tfwrap-expand
fi
OUT=build/limits/inputs
mkdir -p "$OUT"
if [ $smoke = 1 ]; then sizes="1 2 4"; else sizes="12.5 25 50"; fi

python3 - "$OUT" $sizes <<'PY'
import sys
out, sizes = sys.argv[1], [float(s) for s in sys.argv[2:]]
attr = '#[unsafe_target_feature("avx2")]\n'
def write(name, text):
    open(f"{out}/{name}.rs", "w").write(text)
def nest(o, m, c, n):
    return o * n + m + c * n
for mb in sizes:
    fns, size, i = [], 0, 0
    while size < mb * 1e6:
        line = f"    pub fn f{i}(x: u32, y: &[u8]) -> u32 {{ x + y.len() as u32 + {i} }}\n"
        fns.append(line); size += len(line); i += 1
    write(f"module_{mb:g}MB", attr + "pub mod big {\n" + "".join(fns) + "}\n")
write("params_10000", attr + "pub fn f(" + ", ".join(f"a{i}: u8" for i in range(10000)) + ") {}\n")
write("items_100000", attr + "pub mod m {\n" + "".join(f"pub fn f{i}() {{}}\n" for i in range(100000)) + "}\n")
write("methods_20000", attr + "impl S {\n" + "".join(f"pub fn m{i}(&self) {{}}\n" for i in range(20000)) + "}\n")
for n in (2000, 100000):
    write(f"groups_{n}", attr + "fn f() -> u8 {" + nest("(", "0", ")", n) + "}\n")
    write(f"types_{n}", attr + "fn f(x: " + nest("(", "u8", ")", n) + ") {}\n")
    write(f"references_{n}", attr + "fn f(x: " + "&" * n + "u8) {}\n")
    write(f"modules_{n}", attr + nest("mod m { ", "fn f() {}", "}", n) + "\n")
PY

deep_groups="delimiters nested too deeply (more than 2560 levels)"
deep_parse="nesting too deep (more than 2560 levels)"
cases=(
  "params_10000|" "items_100000|" "methods_20000|"
  "groups_2000|" "types_2000|" "references_2000|" "modules_2000|"
  "groups_100000|$deep_groups" "types_100000|$deep_groups"
  "references_100000|$deep_parse" "modules_100000|$deep_groups"
)
for mb in $sizes; do cases+=("module_${mb}MB|"); done

printf '%-20s %10s %8s %10s  %s\n' case "input MB" seconds "peak MiB" outcome
status=0
for c in "${cases[@]}"; do
  name=${c%%|*}
  want=${c#*|}
  file=$OUT/$name.rs
  set +e
  /usr/bin/time -f '%e %M' -o "$OUT/$name.time" "$tool" "$file" >"$OUT/$name.out" 2>"$OUT/$name.err"
  rc=$?
  set -e
  # time reports a failed command on a line of its own first.
  read -r secs kib < <(tail -1 "$OUT/$name.time") || true
  mb=$(awk -v b="$(stat -c %s "$file")" 'BEGIN { printf "%.1f", b / 1e6 }')
  got=expanded
  [ $rc = 0 ] || got=$(sed -n 's/^error: //p' "$OUT/$name.err" | head -1)
  if { [ -z "$want" ] && [ $rc = 0 ]; } || { [ -n "$want" ] && [ $rc = 1 ] && [ "$got" = "$want" ]; }; then
    result="ok: $got"
  else
    result="WRONG (exit $rc): ${got:-no message}; expected ${want:-an expansion}"
    status=1
  fi
  printf '%-20s %10s %8s %10s  %s\n' "$name" "$mb" "$secs" "$((kib / 1024))" "$result"
  case $name in module_*) awk -v s="$secs" -v m="$mb" 'BEGIN { printf "%-20s %10s %8.3f s per MB\n", "", "", s / m }' ;; esac
done
exit $status
