#!/usr/bin/env bash
# Clean-build benchmark: `cargo build` (debug) from nothing of a 3-function
# user crate on tfwrap, on a syn-based peer macro and on an identity macro.
#   scripts/bench_build.sh [--smoke] [--runs R]
set -euo pipefail
cd "$(dirname "$0")/.."
export PATH="$HOME/.cargo/bin:$PATH"
need=()
for pkg in librust-syn-dev librust-quote-dev librust-proc-macro2-dev g++; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
command -v python3 >/dev/null || need+=(python3)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq "${need[@]}"
fi
exec python3 bench/build.py "$@"
