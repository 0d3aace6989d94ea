#!/usr/bin/env bash
# Runs every test of the project: installs what a fresh machine lacks, then
# the C++ unit tests (g++ and clang, and again under ASan+UBSan), the lexer
# comparison with rustc, the corpus round trip, the Rust workspace (end-to-end
# crates, compile-fail cases, doctests) on stable and on the minimum Rust
# version, and the benchmark smoke runs.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
JOBS=$(nproc)
step() { printf '\n==== %s\n' "$*"; }

step "installing packages"
need=()
for pkg in g++ clang cmake make libgtest-dev libbenchmark-dev binutils \
           librust-syn-dev librust-serde-dev librust-regex-syntax-dev rustc cargo; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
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

step "C++ unit tests under AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build/ci-asan -DCMAKE_CXX_COMPILER=clang++ -DTFWRAP_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build/ci-asan -j"$JOBS"
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build/ci-asan --output-on-failure -j"$JOBS"

step "lexer agrees with rustc"
./scripts/lexer_vs_rustc.sh

step "round trip over Debian's Rust crate sources"
./scripts/roundtrip_corpus.sh build/ci-gcc/tfwrap-expand

step "Rust workspace on stable: end-to-end crates, compile-fail cases, doctests"
cargo test --workspace --offline
RUSTDOCFLAGS="-D warnings" cargo doc -p tfwrap --no-deps --offline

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
