#!/usr/bin/env bash
# Real-world test: does what our users do. Takes real crates from Debian's
# packaged sources, puts #[tfwrap::unsafe_target_feature("avx2")] on every
# module-level fn and impl (and those of inline modules), builds them against
# this checkout with -C target-feature=+avx2 and runs their own test suites,
# in which as many tests must pass and be ignored, and the same ones fail, as
# without the attribute (a test that fails in one run of two is flaky and not
# compared); nor may `cargo build`, `cargo test` or `cargo clippy` (default
# levels) warn of anything the plain build does not. Items the macro refuses
# (a const fn, an unsafe impl, an unsupported attribute, …) lose the attribute
# and are counted; any other error fails the crate (a crate's
# `#![forbid(unsafe_code)]` is lifted for the run: it refuses the attribute,
# as it should). Why: our own tests are
# written for the macro, while users put it on code that was not, with its
# trait impls, lifetimes, attributes and lints.
#
#   scripts/real_world.sh [--wide] [--lanes N] [CRATE...]
#
# By default (and in CI) the 11 crates of CI_CRATES; --wide adds the 55 of
# WIDE_CRATES, which take too long for CI's budget and are run by hand.
# LEFT_OUT names the crates whose own tests cannot build or pass here even
# without the attribute. The crates are checked one after another in N lanes
# (default: 2, and one more per 6 cores: while one lane runs tests or links,
# another compiles), each lane with one target directory, so that the shared
# dependencies are built once per lane, not per crate; tfwrap is built once
# for all.
# Each crate works in build/real-world/NAME/ (left there to look at). It runs
# offline: crates.io is replaced by the directory /usr/share/cargo/registry,
# and dev-dependencies Debian lacks are dropped with the tests that use them
# (the log says which). A warning the attribute adds fails its crate, unless
# REAL_WORLD_WARNINGS=report, which only prints it (for a known finding, until
# the expansion is mended).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
export PATH="$HOME/.cargo/bin:$PATH"

# Heaviest first, so that the lanes end together.
CI_CRATES=(clap gimli bytes memchr crossbeam-epoch aho-corasick arrayvec half fixedbitset either
  scopeguard)
# Trait-, lifetime-, dyn- and derive-heavy crates beyond CI's.
WIDE_CRATES=(crossbeam-channel once_cell combine hashbrown regex petgraph nom regex-automata
  parking_lot itertools toml num-bigint serde_json typenum crossbeam-utils textwrap bitflags time url
  anyhow bumpalo tinyvec smallvec png num-rational indexmap generic-array uuid owning_ref num-complex
  erased-serde dashmap tracing-core indoc hex bit-vec unicode-bidi crossbeam-deque semver bit-set slab
  lock_api heck crc32fast thiserror strsim beef unicode-width siphasher rand_core rand_chacha
  percent-encoding itoa form_urlencoded fnv)
# Their unannotated tests cannot build or pass here (why, as found).
LEFT_OUT=(
  "base64: denies warnings rustc 1.95 gives (unexpected_cfgs, elided lifetimes); tests need rand 0.6"
  "bstr: tests need ucd-parse's generated tables (E0425 GraphemeClusterBreakTest)"
  "byteorder: tests need quickcheck 0.9 and rand 0.7, Debian has quickcheck 1 (E0432 qc_sized)"
  "chrono: tests need num-iter, which Debian lacks (E0425 range_inclusive)"
  "idna: its only test target needs assert_matches, which Debian lacks: no test runs"
  "log: its sval feature needs sval_derive, which Debian lacks"
  "lru: tests need scoped_threadpool and stats_alloc, which Debian lacks"
  "num-integer: tests do not compile under rustc 1.95 (E0308)"
  "num-traits: tests do not compile under rustc 1.95 (arithmetic_overflow, deny by default)"
  "ordered-float: denies warnings rustc 1.95 gives (unexpected_cfgs)"
  "rand: tests need rand_pcg and bincode, which Debian lacks"
  "rayon: tests need rand_xorshift, which Debian lacks"
  "rayon-core: tests need rand_xorshift and scoped-tls, which Debian lacks"
  "ryu: its no-panic dependency is not packaged"
  "typed-arena: tests do not compile under rustc 1.95 (dangerous_implicit_autorefs, deny by default)"
  "unicase: denies warnings rustc 1.95 gives (unexpected_cfgs, unused_parens, missing_docs)"
  "unicode-segmentation: tests need quickcheck 0.7, Debian has 1"
)

CRATES=("${CI_CRATES[@]}")
SET="the CI set (--wide adds ${#WIDE_CRATES[@]} crates, run by hand: too long for CI)"
LANES=
while [ $# -gt 0 ]; do
  case "$1" in
    -h|--help) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"; exit 0 ;;
    --wide) CRATES=("${CI_CRATES[@]}" "${WIDE_CRATES[@]}"); SET="the wide set"; shift ;;
    --lanes) LANES=$2; shift 2 ;;
    --lanes=*) LANES=${1#--lanes=}; shift ;;
    -*) echo "real_world: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
if [ $# -gt 0 ]; then CRATES=("$@"); SET="the crates named"; fi
if [ -z "$LANES" ]; then
  LANES=$(($(nproc) / 6 + 2))
fi
[ "$LANES" -gt ${#CRATES[@]} ] && LANES=${#CRATES[@]}

start=$(date +%s)
echo "real_world: tfwrap at $(git rev-parse --short HEAD 2>/dev/null || echo '?')$(git diff --quiet HEAD -- src syntax bridge 2>/dev/null || echo ' with uncommitted changes'), $SET, $LANES lanes: ${CRATES[*]}"
for entry in "${LEFT_OUT[@]}"; do
  echo "real_world: left out: $entry"
done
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
# The comparison itself first: a fault there would pass crates unseen.
export PYTHONDONTWRITEBYTECODE=1
if ! python3 scripts/real_world/selftest.py >"$WORK/selftest.log" 2>&1; then
  cat "$WORK/selftest.log" >&2
  echo "real_world: scripts/real_world/selftest.py fails" >&2
  exit 1
fi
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

# tfwrap is built once, by an empty crate that depends on it as the checked
# crates do (with check_crate.py's FLAGS and environment, so that it is the
# same build), in lane 0's target directory,
# which a lane without one starts from: cargo finds tfwrap fresh there.
prebuild=$WORK/prebuild-tfwrap
mkdir -p "$prebuild/src"
: >"$prebuild/src/lib.rs"
printf '[package]\nname = "prebuild-tfwrap"\nversion = "0.0.0"\nedition = "2021"\n\n[dependencies.tfwrap]\npath = "%s"\n\n[workspace]\n' \
  "$ROOT" >"$prebuild/Cargo.toml"
(cd "$prebuild" && RUSTFLAGS="-C target-feature=+avx2" CARGO_INCREMENTAL=0 \
  CARGO_TARGET_DIR="$WORK/target-0" cargo build --offline --quiet)
for ((lane = 1; lane < LANES; lane++)); do
  [ -d "$WORK/target-$lane" ] || cp -a "$WORK/target-0" "$WORK/target-$lane"
done

# A lane checks its crates one after another in its own target directory,
# so that the dependencies the crates share are built once per lane. xargs
# hands out the crates (a queue, heaviest first) and numbers the lanes.
for i in "${!CRATES[@]}"; do printf '%s\n%s\n' "${CRATES[$i]}" "${sources[$i]}"; done |
  WORK=$WORK ROOT=$ROOT xargs -d '\n' -n 2 -P "$LANES" --process-slot-var=RW_LANE bash -c '
    python3 "$ROOT/scripts/real_world/check_crate.py" "$2" "$WORK/$1" "$ROOT" \
      "$WORK/target-$RW_LANE" >"$WORK/$1.log" 2>&1 || true' _

passed=0
failed=0
summary=()
for c in "${CRATES[@]}"; do
  grep -v '^SUMMARY' "$WORK/$c.log" || true
  line=$(grep '^SUMMARY' "$WORK/$c.log" | tail -1 || true)
  if [ -z "$line" ]; then
    line=$(printf 'SUMMARY\t%s\t-\t-\t-\t-\t-\t-\t-\tFAIL\tthe checker crashed' "$c")
  fi
  summary+=("$line")
  case "$line" in *$'\tOK\t'*) passed=$((passed + 1)) ;; *) failed=$((failed + 1)) ;; esac
done

echo
printf '%-24s %9s %8s %6s %15s %15s %11s %5s  %s\n' crate annotated refusals errors \
  "tests annotated" "tests baseline" warnings added result
for line in "${summary[@]}"; do
  IFS=$'\t' read -r _ name ann ref err tests base warn added verdict why <<<"$line"
  printf '%-24s %9s %8s %6s %15s %15s %11s %5s  %s\n' "$name" "$ann" "$ref" "$err" \
    "$tests" "$base" "$warn" "$added" "$verdict${why:+ ($why)}"
done
echo "(tests: passed/ignored; warnings: baseline/annotated, of cargo build, test and clippy;"
echo " added: warnings the attribute adds; logs in build/real-world/)"
echo "real_world: $(($(date +%s) - start)) s"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
