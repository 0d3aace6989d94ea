#!/usr/bin/env bash
# tfwrap's performance targets side by side in one run, each with its target
# and PASS/FAIL: clean build against the syn peer, `cargo check` cost against
# the identity macro, tfwrap-expand's peak memory per input byte, and no loss
# of expansion speed or of the wrapped code's machine code against a baseline.
# A benchmark: it exits 0 whatever the figures (bench/targets.py says more).
#   scripts/bench_targets.sh [--smoke] [--tfwrap DIR] [--baseline DIR] [--runs R] [--rounds R] [--only 1,2,3,4]
set -euo pipefail
cd "$(dirname "$0")/.."
export PATH="$HOME/.cargo/bin:$PATH"
need=()
for pkg in librust-syn-dev librust-quote-dev librust-proc-macro2-dev g++ cmake libbenchmark-dev binutils; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
command -v python3 >/dev/null || need+=(python3)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq "${need[@]}"
fi
exec python3 bench/targets.py "$@"
