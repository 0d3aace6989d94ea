#!/usr/bin/env bash
# Runs every test of the project: installs what a fresh machine lacks (as
# root; nothing when all is there), then the C++ unit tests (g++ and clang,
# and again under ASan+UBSan, TSan and valgrind), a CMake build without
# GoogleTest, the depth and size limits, the lexer comparison with rustc, the
# corpus round trip, the Rust workspace (end-to-end crates, compile-fail
# cases, doctests, the README's expansions) on stable and on the minimum Rust
# version, tfwrap-expand built and installed by cargo, real crates from
# Debian's packages with the attribute on every fn and impl, the fuzzers and
# the benchmark smoke runs.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
JOBS=$(nproc)
step() { printf '\n==== %s\n' "$*"; }

step "installing packages"
# Installing takes root; with every package present nothing runs as root.
# (scripts/real_world.sh checks and installs its crates' sources the same way.)
need=()
for pkg in g++ clang clang-format cmake make libgtest-dev libbenchmark-dev binutils valgrind time \
           librust-syn-dev librust-serde-dev librust-regex-syntax-dev \
           librust-tracing-attributes-dev rustc cargo; do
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

step "C++ unit tests (g++)"
cmake -S . -B build/ci-gcc -DCMAKE_CXX_COMPILER=g++ -DCMAKE_CXX_FLAGS=-Werror >/dev/null
cmake --build build/ci-gcc -j"$JOBS"
ctest --test-dir build/ci-gcc --output-on-failure -j"$JOBS"

step "C++ build (clang, warnings are errors)"
cmake -S . -B build/ci-clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS=-Werror -DTFWRAP_BENCH=OFF >/dev/null
cmake --build build/ci-clang -j"$JOBS"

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

step "the C++ sources as one translation unit"
# The build scripts group the sources into unity files by the job count, so
# any two of them may share a file: none may clash with another.
for f in syntax/*.cpp src/*.cpp bridge/*.cpp tools/*.cpp; do printf '#include "%s"\n' "$f"; done |
  g++ -std=c++20 -fsyntax-only -Wall -Wextra -Werror -I. -x c++ -

step "Unicode tables agree with the installed std"
# The escapes of doc-comment text are std's; a new std's Unicode version is
# the hint to check the identifier tables against rustc's lexer too.
mkdir -p build/unicode
rustc -O scripts/escape_debug_ranges.rs -o build/unicode/escape_debug_ranges
build/unicode/escape_debug_ranges >build/unicode/escape_debug.txt
python3 scripts/gen_unicode_tables.py --check build/unicode/escape_debug.txt

step "CMake without GoogleTest: the tool and its golden test"
cmake -S . -B build/ci-nogtest -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DTFWRAP_BENCH=OFF >/dev/null
cmake --build build/ci-nogtest -j"$JOBS"
ctest --test-dir build/ci-nogtest --output-on-failure

step "C++ unit tests under AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build/ci-asan -DCMAKE_CXX_COMPILER=clang++ -DTFWRAP_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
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

step "Rust workspace on stable: end-to-end crates, compile-fail cases, doctests"
cargo test --workspace --offline
RUSTDOCFLAGS="-D warnings" cargo doc -p tfwrap --no-deps --offline

step "dispatching module forced to each copy: AVX2+FMA chosen at compile time, the AVX2 copy left out"
# With --target, RUSTFLAGS reach only the test crate: the proc macro is built
# once for both runs. The +avx2,+fma build runs only where the CPU has both.
host=$(rustc -vV | sed -n 's/^host: //p')
if grep -qw avx2 /proc/cpuinfo && grep -qw fma /proc/cpuinfo; then
  RUSTFLAGS="-C target-feature=+avx2,+fma" cargo test -q --offline -p tfwrap-e2e-dispatch --target "$host"
fi
RUSTFLAGS="--cfg tfwrap_e2e_no_avx2" cargo test -q --offline -p tfwrap-e2e-dispatch --target "$host"

step "tfwrap-expand through cargo: run, golden files, installed"
cargo run -q --offline -p tfwrap-expand -- examples/demo/src/kernels.rs >build/ci-cargo-expand.rs
grep -q 'target_feature(enable = ' build/ci-cargo-expand.rs
./scripts/expand_golden.sh target/debug/tfwrap-expand
install_root=$(mktemp -d)
cargo install -q --offline --path tools/expand --root "$install_root"
"$install_root/bin/tfwrap-expand" examples/demo/src/kernels.rs | cmp - build/ci-cargo-expand.rs
rm -rf "$install_root"

step "real-world crates with the attribute on every fn and impl"
./scripts/real_world.sh

step "generated crates with the attribute on every fn and impl (1000 crates, seed 1)"
./scripts/differential.sh --ci --jobs "$JOBS"

step "the crate builds from its packaged files alone"
cargo package --allow-dirty --offline

step "minimum supported Rust version (Debian's rustc)"
./scripts/msrv.sh

step "fuzzers, briefly"
./scripts/fuzz.sh

step "benchmark smoke runs (no timing claims)"
for s in scripts/bench_*.sh; do [ -x "$s" ] && "$s" --smoke; done

echo
echo "all test stages passed"
