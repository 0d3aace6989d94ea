#!/usr/bin/env bash
# Run-time benchmark: an AVX2/FMA dot product written through tfwrap against
# the same body in the hand-written wrapper shape (release build, medians),
# then their machine code compared and a caller inside one module (and one
# specialized copy) checked for calls to the callee.
#   scripts/bench_runtime.sh [--smoke]
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
export PATH="$HOME/.cargo/bin:$PATH"
if [ "$(uname -m)" != x86_64 ]; then echo "skipped: x86_64 only"; exit 0; fi
source scripts/lib/install.sh
install_missing binutils g++
smoke=0; [ "${1:-}" = --smoke ] && smoke=1
# Smoke runs (CI) build apart from full measurements.
export CARGO_TARGET_DIR="$ROOT/bench/target/$([ $smoke = 1 ] && echo smoke || echo full)/runtime"
(cd bench && cargo build -q --release -p bench_runtime)
bin="$CARGO_TARGET_DIR/release/bench_runtime"

echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cpus, $(rustc --version)"
if [ "$smoke" = 1 ]; then
  "$bin" --samples 3 --calls 100
  echo "smoke run: no timing claims"
else
  "$bin"
fi

# Facts about the code, reported rather than asserted.
asm="python3 bench/runtime/asm.py $bin"
echo
echo "machine code of the inner functions, normalised:"
$asm same kern_macro::dot::_impl_dot kern_hand::dot::_impl_dot || true
echo
echo "calls inside one module (wrapper to wrapper):"
$asm calls kern_macro::kern::cosine::_impl_cosine kern::dot || true
for copy in simd_sse2 simd_avx2_fma; do
  $asm calls "kern_macro::$copy::mean::_impl_mean" "$copy::sum" || true
done
