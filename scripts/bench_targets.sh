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
# A clean build compiles the C++ core: no object cache shared from elsewhere.
unset TFWRAP_CXX_CACHE
source scripts/lib/install.sh
install_missing librust-syn-dev librust-quote-dev librust-proc-macro2-dev g++ cmake libbenchmark-dev binutils time
exec python3 bench/targets.py "$@"
