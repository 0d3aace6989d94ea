#!/usr/bin/env bash
# Expansion benchmark: rustc's expand_crate and `cargo check` time for crates
# of N annotated functions (tfwrap, identity macro, syn-based peer, already
# expanded), then the in-process core benchmark (Google Benchmark).
#   scripts/bench_expand.sh [--smoke] [--n N] [--runs R]
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
export PATH="$HOME/.cargo/bin:$PATH"
source scripts/lib/install.sh
install_missing librust-syn-dev librust-quote-dev librust-proc-macro2-dev g++ cmake libbenchmark-dev
smoke=0
for a in "$@"; do [ "$a" = --smoke ] && smoke=1; done

# Smoke runs (CI) build apart from full measurements.
build=build/bench; [ "$smoke" = 1 ] && build=build/bench-smoke
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target core_bench tfwrap-expand >/dev/null

# The pre-expanded crates come from tfwrap-expand, so they are exactly what the macro emits.
python3 bench/expand.py --expand-tool "$build/tfwrap-expand" "$@"

echo
echo "in-process core benchmark (bench/core_bench.cpp, Release build)"
if [ "$smoke" = 1 ]; then
  "$build/core_bench" --benchmark_min_time=0.001
else
  "$build/core_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
fi
