#!/usr/bin/env bash
# Real-world test: does what our users do. Takes real crates from Debian's
# packaged sources, puts #[tfwrap::unsafe_target_feature("avx2")] on every
# module-level fn and impl (and those of inline modules), builds them against
# this checkout with -C target-feature=+avx2 and runs their own test suites,
# which must pass and ignore as many tests as without the attribute. Items the
# macro refuses (a const fn, an unsafe impl, an unsupported attribute, …) lose
# the attribute and are counted; any other error fails the crate (a crate's
# `#![forbid(unsafe_code)]` is lifted for the run: it refuses the attribute,
# as it should). Why: our
# own tests are written for the macro, while users put it on code that was
# not, with its trait impls, lifetimes, attributes and lints.
#
#   scripts/real_world.sh [CRATE...]
#
# Each crate works in build/real-world/NAME/ (left there to look at). It runs
# offline: crates.io is replaced by the directory /usr/share/cargo/registry,
# and dev-dependencies Debian lacks are dropped with the tests that use them
# (the log says which).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
export PATH="$HOME/.cargo/bin:$PATH"

CRATES=(arrayvec bytes either clap gimli memchr aho-corasick half crossbeam-epoch fixedbitset scopeguard)
case "${1:-}" in
  -h|--help) sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
[ $# -gt 0 ] && CRATES=("$@")

start=$(date +%s)
echo "real_world: tfwrap at $(git rev-parse --short HEAD 2>/dev/null || echo '?')$(git diff --quiet HEAD -- src syntax bridge 2>/dev/null || echo ' with uncommitted changes'), crates: ${CRATES[*]}"
missing=()
for c in "${CRATES[@]}"; do dpkg -s "librust-${c//_/-}-dev" >/dev/null 2>&1 || missing+=("librust-${c//_/-}-dev"); done
command -v python3 >/dev/null || missing+=(python3)
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi

WORK=$ROOT/build/real-world
mkdir -p "$WORK"
# The packaged source of each crate: the highest version in the registry.
sources=()
for c in "${CRATES[@]}"; do
  dir=$(ls -d /usr/share/cargo/registry/"$c"-[0-9]* 2>/dev/null | sort -V | tail -1)
  if [ -z "$dir" ]; then
    echo "real_world: no packaged source of $c in /usr/share/cargo/registry" >&2
    exit 1
  fi
  sources+=("$dir")
done

# tfwrap's own build script compiles the C++ core once per crate's target
# directory; the crates run side by side, each on all cores.
pids=()
for i in "${!CRATES[@]}"; do
  c=${CRATES[$i]}
  python3 scripts/real_world/check_crate.py "${sources[$i]}" "$WORK/$c" "$ROOT" \
    >"$WORK/$c.log" 2>&1 &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || true; done

passed=0
failed=0
summary=()
for c in "${CRATES[@]}"; do
  grep -v '^SUMMARY' "$WORK/$c.log" || true
  line=$(grep '^SUMMARY' "$WORK/$c.log" | tail -1 || true)
  if [ -z "$line" ]; then
    line=$(printf 'SUMMARY\t%s\t-\t-\t-\t-\t-\t-\tFAIL\tthe checker crashed' "$c")
  fi
  summary+=("$line")
  case "$line" in *$'\tOK\t'*) passed=$((passed + 1)) ;; *) failed=$((failed + 1)) ;; esac
done

echo
printf '%-22s %9s %8s %6s %15s %15s %11s  %s\n' crate annotated refusals errors \
  "tests annotated" "tests baseline" warnings result
for line in "${summary[@]}"; do
  IFS=$'\t' read -r _ name ann ref err tests base warn verdict why <<<"$line"
  printf '%-22s %9s %8s %6s %15s %15s %11s  %s\n' "$name" "$ann" "$ref" "$err" \
    "$tests" "$base" "$warn" "$verdict${why:+ ($why)}"
done
echo "(tests: passed/ignored; warnings: baseline/annotated; logs in build/real-world/)"
echo "real_world: $(($(date +%s) - start)) s"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
