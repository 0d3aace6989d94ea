#!/usr/bin/env bash
# Run-time benchmark of the dispatching module of
# `unsafe_target_feature_specialize(…, dispatch)`: the demo's dot product
# called through `kernels::dot`, and through the held table
# (`kernels::table().dot`), against a direct call of the copy they pick,
# at 1 KiB and 64 KiB per input (release build, medians of interleaved
# samples), and a generic dot product, whose dispatcher detects on each call.
# Then the same with -C target-feature=+avx2,+fma, where the choice is made
# at compile time and both sides must be the same machine code.
#   scripts/bench_dispatch.sh [--smoke]
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
export PATH="$HOME/.cargo/bin:$PATH"
if [ "$(uname -m)" != x86_64 ]; then echo "skipped: x86_64 only"; exit 0; fi
source scripts/lib/install.sh
install_missing binutils
smoke=0; [ "${1:-}" = --smoke ] && smoke=1
# Smoke runs (CI) build apart from full measurements; the baseline build is
# the one scripts/bench_runtime.sh makes.
out="$ROOT/bench/target/$([ $smoke = 1 ] && echo smoke || echo full)"
build() {  # TARGET_DIR [RUSTFLAGS]
  (cd bench && CARGO_TARGET_DIR="$1" RUSTFLAGS="${2:-}" cargo build -q --release -p bench_runtime)
}
run() {  # BINARY
  if [ "$smoke" = 1 ]; then "$1" --samples 3 --calls 100; else "$1"; fi
}
has_avx2_fma() { grep -qw avx2 /proc/cpuinfo && grep -qw fma /proc/cpuinfo; }

echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cpus, $(rustc --version)"
build "$out/runtime"
base="$out/runtime/release/bench_dispatch"
run "$base"
echo
echo "baseline build: the dispatched call (a load of the chosen pointer, then a tail call)"
python3 bench/runtime/asm.py "$base" show kern_macro::dot_dispatched || true

build "$out/runtime-avx2-fma" "-C target-feature=+avx2,+fma"
wide="$out/runtime-avx2-fma/release/bench_dispatch"
echo
if has_avx2_fma; then run "$wide"; else echo "this processor lacks avx2 or fma: the +avx2,+fma build is not run"; fi
echo
echo "built with +avx2,+fma, dispatched against direct, machine code normalised:"
for kind in "" generic_; do
  python3 bench/runtime/asm.py "$wide" same "kern_macro::dot_${kind}dispatched" "kern_macro::dot_${kind}direct" || true
done
[ "$smoke" = 1 ] && echo "smoke run: no timing claims"
exit 0
