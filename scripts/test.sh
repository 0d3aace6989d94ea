#!/usr/bin/env bash
# Runs every test of the project: installs what a fresh machine lacks (as
# root; nothing when all is there), then the C++ unit tests (g++ and clang,
# and again under ASan+UBSan, TSan and valgrind), a MinGW-w64 compile of the
# core, rustfmt and clippy (the workspace, and the expansions of the
# end-to-end crates), a CMake build without
# GoogleTest, the depth and size limits, the lexer comparison with rustc, the
# corpus round trip, the Rust workspace (end-to-end crates, compile-fail
# cases, doctests, the README's expansions) on stable and on the minimum Rust
# version, the dispatching code on emulated CPUs (scripts/emulated.sh),
# tfwrap-expand built and installed by cargo, real crates from Debian's
# packages with the attribute on every fn and impl, the fuzzers and the
# benchmark smoke runs.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
JOBS=$(nproc)
# Each step's elapsed time is printed when the next one starts (and at the
# end, or when a step fails), so the slow ones are visible in any log.
step_name=
step_start=$SECONDS
step_done() {
  [ -z "$step_name" ] || printf '==== %s: %ds (total %dm%02ds)\n' "$step_name" \
    $((SECONDS - step_start)) $((SECONDS / 60)) $((SECONDS % 60))
}
step() {
  step_done
  step_name=$*
  step_start=$SECONDS
  printf '\n==== %s\n' "$*"
}
trap step_done EXIT

# --list prints the stages' names; --only NAME (the name, or a part of it that
# names one stage) runs the setup above the first stage, the package stage
# (it also sets PATH) and that stage alone, cut out of this file: a stage is
# the lines from its `step "NAME"` to the next one.
self=$ROOT/scripts/test.sh
stages() { sed -n 's/^step "\(.*\)"$/\1/p' "$self"; }
case "${1:-}" in
  --list)
    stages
    exit 0
    ;;
  --only)
    want=${2:?test.sh: --only takes a stage name (see --list)}
    if stages | grep -qxF -- "$want"; then
      name=$want
    else
      mapfile -t hits < <(stages | grep -iF -- "$want")
      if [ ${#hits[@]} != 1 ]; then
        echo "test.sh: '$want' names ${#hits[@]} stages; one of these (--list):" >&2
        stages | sed 's/^/  /' >&2
        exit 2
      fi
      name=${hits[0]}
    fi
    exec bash -c "$(awk -v want="step \"$name\"" -v setup='step "installing packages"' '
      /^step "/ { started = 1; keep = ($0 == want || $0 == setup) }
      /^echo$/ { keep = 0 }
      !started || keep' "$self")" "$self"
    ;;
  "") ;;
  *)
    echo "usage: scripts/test.sh [--list | --only STAGE]" >&2
    exit 2
    ;;
esac

step "installing packages"
# Installing takes root; with every package present nothing runs as root.
# (scripts/real_world.sh checks and installs its crates' sources the same way.)
need=()
for pkg in g++ clang clang-format cmake make libgtest-dev libbenchmark-dev binutils valgrind time \
           librust-syn-dev librust-serde-dev librust-regex-syntax-dev \
           librust-tracing-attributes-dev rustc cargo g++-mingw-w64-x86-64; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "test.sh: these Debian packages are missing; install them as root: apt-get install ${need[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${need[@]}"
fi
# rustup's toolchains (stable, nightly) come first; Debian's cargo is the minimum-version check.
export PATH="$HOME/.cargo/bin:$PATH"
# Every cargo build of tfwrap from this checkout shares one cache of the C++
# core's objects (bridge/build_core.rs), whatever its target directory; the
# benchmarks of clean builds do without it.
export TFWRAP_CXX_CACHE=$ROOT/build/cxx-cache

step "C++ unit tests (g++)"
cmake -S . -B build/ci-gcc -DCMAKE_CXX_COMPILER=g++ -DCMAKE_CXX_FLAGS=-Werror >/dev/null
cmake --build build/ci-gcc -j"$JOBS"
ctest --test-dir build/ci-gcc --output-on-failure -j"$JOBS"

step "CMake with clang and without GoogleTest (warnings are errors): the tool and its golden test"
# One build for both checks; clang's warnings in the unit tests are errors
# in the sanitizer builds below.
cmake -S . -B build/ci-clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS=-Werror \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DTFWRAP_BENCH=OFF >/dev/null
cmake --build build/ci-clang -j"$JOBS"
ctest --test-dir build/ci-clang --output-on-failure

step "C++ format and layering"
# The repository's .clang-format, over the core and the tool.
clang-format --dry-run -Werror syntax/*.h syntax/*.cpp src/*.h src/*.cpp bridge/*.h bridge/*.cpp \
  tools/*.h tools/*.cpp
# Includes point one way: bridge and tools -> src -> syntax.
if grep -n '#include "\(src\|bridge\|tools\)/' syntax/*.h syntax/*.cpp ||
   grep -n '#include "\(bridge\|tools\)/' src/*.h src/*.cpp; then
  echo "test.sh: an include above points up a layer" >&2
  exit 1
fi
# Every file listed with its job in HACKING.md, syntax/ and src/ in that order.
python3 scripts/check_layers.py

step "the C++ sources as one translation unit"
# The build scripts group the sources into unity files by their statements,
# so a new or grown source may come to share a file with any other: none may
# clash.
for f in syntax/*.cpp src/*.cpp bridge/*.cpp tools/*.cpp; do printf '#include "%s"\n' "$f"; done |
  g++ -std=c++20 -fsyntax-only -Wall -Wextra -Werror -I. -x c++ -

step "the C++ core compiled for Windows (MinGW-w64)"
# The build script's compile (its flags; no link, no run) with the target's
# 32-bit long and its own headers; the tool's sources too. Warnings are errors.
minor=$(rustc -vV | sed -n 's/^release: 1\.\([0-9]*\).*/\1/p')
mkdir -p build/ci-mingw
for f in syntax/*.cpp src/*.cpp bridge/*.cpp tools/*.cpp; do printf '%s\n' "$f"; done |
  xargs -P"$JOBS" -I{} sh -c 'x86_64-w64-mingw32-g++ -std=c++20 -O1 -fPIC -DNDEBUG \
    -DTFWRAP_RUST_MINOR='"$minor"' -Wall -Wextra -Werror -I. -c "$1" \
    -o "build/ci-mingw/$(echo "$1" | tr / _).o"' sh {}

step "Unicode tables agree with the installed std"
# The escapes of doc-comment text are std's; a new std's Unicode version is
# the hint to check the identifier tables against rustc's lexer too.
mkdir -p build/unicode
rustc -O scripts/escape_debug_ranges.rs -o build/unicode/escape_debug_ranges
build/unicode/escape_debug_ranges >build/unicode/escape_debug.txt
python3 scripts/gen_unicode_tables.py --check build/unicode/escape_debug.txt

step "x86-64 levels agree with the installed rustcs"
# No level may name a feature that a supported rustc or its
# is_x86_feature_detected! does not know.
python3 scripts/gen_levels.py --check --rustc rustc --rustc /usr/bin/rustc

step "C++ unit tests under AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build/ci-asan -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS=-Werror -DTFWRAP_SANITIZE=ON \
  -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build/ci-asan -j"$JOBS"
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build/ci-asan --output-on-failure -j"$JOBS"

step "C++ unit tests under ThreadSanitizer"
cmake -S . -B build/ci-tsan -DCMAKE_CXX_COMPILER=clang++ -DTFWRAP_SANITIZE_THREAD=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build/ci-tsan -j"$JOBS"
# clang 14's ThreadSanitizer runtime now and then faults in its own shadow
# memory under address-space randomisation; without it, runs are repeatable.
TSAN_OPTIONS=halt_on_error=1 setarch "$(uname -m)" -R \
  ctest --test-dir build/ci-tsan --output-on-failure -j"$JOBS"

step "C++ unit tests under valgrind memcheck"
# The g++ build, in shards side by side; any error or leak fails the stage.
shards=8
pids=()
for i in $(seq 0 $((shards - 1))); do
  GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i \
    valgrind -q --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect \
    build/ci-gcc/unit_tests --gtest_brief=1 >"build/ci-gcc/valgrind-$i.log" 2>&1 &
  pids+=($!)
done
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || { cat "build/ci-gcc/valgrind-$i.log"; exit 1; }
done

step "depth and size limits of tfwrap-expand"
./scripts/limits.sh --smoke build/ci-gcc/tfwrap-expand

step "lexer agrees with rustc"
./scripts/lexer_vs_rustc.sh
# An edition 2018 crate whose `quote!` input (`#kind#value`) lexes differently from 2021 on.
mapfile -t ta_files < <(dpkg -L librust-tracing-attributes-dev | grep '\.rs$')
./scripts/lexer_vs_rustc.sh --edition 2018 "${ta_files[@]}"

step "round trip over Debian's Rust crate sources, each by its edition"
./scripts/roundtrip_corpus.sh build/ci-gcc/tfwrap-expand

step "Rust format"
cargo fmt --all --check

step "Rust lints (clippy)"
# Every crate of the workspace, warnings as errors; clippy.toml sets the
# minimum version (the demo's own, a newer one).
cargo clippy --workspace --all-targets --offline -- -D warnings

step "clippy over the expansions in the end-to-end crates and the demo"
# Default lints; a lint in what the attributes generate fails, the crates'
# own lints do not. The self-test proves the checker tells them apart.
python3 scripts/clippy_expansions.py --self-test
e2e=()
for m in tests/e2e/*/Cargo.toml; do e2e+=(-p "$(sed -n '0,/^name = /s/^name = "\(.*\)"$/\1/p' "$m")"); done
python3 scripts/clippy_expansions.py "${e2e[@]}" -p tfwrap-demo --all-targets

step "Rust workspace on stable: end-to-end crates, compile-fail cases, doctests"
cargo test --workspace --offline
RUSTDOCFLAGS="-D warnings" cargo doc -p tfwrap --no-deps --offline

step "clippy adds no warning for the expansion: tests/e2e/clippy, annotated and plain"
./scripts/clippy_added.sh

step "dispatching module forced to each copy: AVX2+FMA chosen at compile time, the AVX2 copy left out"
host=$(rustc -vV | sed -n 's/^host: //p')
# With --target, RUSTFLAGS reach only the test crate: the proc macro is built
# once for both runs. The +avx2,+fma build runs only where the CPU has both.
if grep -qw avx2 /proc/cpuinfo && grep -qw fma /proc/cpuinfo; then
  RUSTFLAGS="-C target-feature=+avx2,+fma" cargo test -q --offline -p tfwrap-e2e-dispatch --target "$host"
fi
RUSTFLAGS="--cfg tfwrap_e2e_no_avx2" cargo test -q --offline -p tfwrap-e2e-dispatch --target "$host"

step "emulated CPUs (QEMU user mode): x86-64 without AVX2 and without SSSE3, AArch64 with and without SVE"
./scripts/emulated.sh

step "shapes crate under deny(warnings) with the AVX2 copies' tests enabled (the workspace run has them gated off)"
# Each stage sets what it uses, so that --only can run it alone.
host=$(rustc -vV | sed -n 's/^host: //p')
if grep -qw avx2 /proc/cpuinfo; then
  RUSTFLAGS="-C target-feature=+avx2" cargo test -q --offline -p tfwrap-e2e-shapes --target "$host"
else
  RUSTFLAGS="-C target-feature=+avx2" cargo test -q --offline -p tfwrap-e2e-shapes --target "$host" --no-run
fi

step "tfwrap-expand through cargo: run, golden files, installed"
cargo run -q --offline -p tfwrap-expand -- examples/demo/src/kernels.rs >build/ci-cargo-expand.rs
grep -q 'target_feature(enable = ' build/ci-cargo-expand.rs
./scripts/expand_golden.sh target/debug/tfwrap-expand
install_root=$(mktemp -d)
cargo install -q --offline --path tools/expand --root "$install_root"
"$install_root/bin/tfwrap-expand" examples/demo/src/kernels.rs | cmp - build/ci-cargo-expand.rs
rm -rf "$install_root"

step "build script: a compiler without C++20 is named in the error"
# A g++ that speaks C++17 only; the build must stop with the probe's message.
old_cxx=$(mktemp -d)
printf '#!/bin/sh\nexec g++ "$@" -std=c++17\n' >"$old_cxx/g++17"
chmod +x "$old_cxx/g++17"
if CXX="$old_cxx/g++17" CARGO_TARGET_DIR=build/ci-old-cxx cargo build -q --offline -p tfwrap 2>"$old_cxx/err"; then
  echo "test.sh: tfwrap built with a C++17 compiler" >&2
  exit 1
fi
grep -qF "tfwrap needs a C++20 compiler (tested: g++ 12 and clang 14); \`$old_cxx/g++17\` (g++ " "$old_cxx/err" ||
  { cat "$old_cxx/err"; exit 1; }
rm -rf "$old_cxx"

step "real-world crates with the attribute on every fn and impl"
./scripts/real_world.sh

step "generated crates with the attribute on every fn and impl (1000 crates, seed 1)"
./scripts/differential.sh --ci --jobs "$JOBS"

step "the crate builds from its packaged files alone"
cargo package --allow-dirty --offline

step "minimum supported Rust version (Debian's rustc)"
./scripts/msrv.sh

step "fuzzers, briefly"
./scripts/fuzz.sh --runs 100000 --seed 1 --time 300

step "benchmark smoke runs (no timing claims)"
for s in scripts/bench_*.sh; do [ -x "$s" ] && "$s" --smoke; done

echo
echo "all test stages passed"
