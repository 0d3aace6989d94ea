#!/usr/bin/env bash
# Clean-build benchmark: `cargo build` (debug) from nothing of a 3-function
# user crate on tfwrap, on a syn-based peer macro and on an identity macro.
#   scripts/bench_build.sh [--smoke] [--runs R]
set -euo pipefail
cd "$(dirname "$0")/.."
export PATH="$HOME/.cargo/bin:$PATH"
# A clean build compiles the C++ core: no object cache shared from elsewhere.
unset TFWRAP_CXX_CACHE
source scripts/lib/install.sh
install_missing librust-syn-dev librust-quote-dev librust-proc-macro2-dev g++
exec python3 bench/build.py "$@"
