#!/usr/bin/env bash
# The minimum supported Rust version, proved with Debian's packaged rustc and
# cargo: build the crate and run the end-to-end crates that need no newer
# compiler, and the compile-fail cases of tests/ui-msrv. Runs on a copy of
# the sources without Cargo.lock, whose format the old cargo may not read
# (the crate has no dependencies, so nothing is lost).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
CARGO=${MSRV_CARGO:-/usr/bin/cargo}
RUSTC=${MSRV_RUSTC:-/usr/bin/rustc}
RUSTDOC=${MSRV_RUSTDOC:-/usr/bin/rustdoc}
if [ ! -x "$CARGO" ] || [ ! -x "$RUSTC" ]; then
  echo "msrv: Debian's rustc and cargo are not installed (apt-get install rustc cargo)" >&2
  exit 1
fi
# The end-to-end crates that compile on the minimum version; `tfwrap_msrv`
# leaves out their parts that need a newer compiler (intrinsics called
# without `unsafe`, which needs 1.87; methods with `impl Trait` results,
# which need trait methods that return `impl Trait`, 1.75), in the doctests too.
PACKAGES=(${MSRV_PACKAGES:-tfwrap tfwrap-e2e-smoke tfwrap-e2e-functions tfwrap-e2e-shapes tfwrap-e2e-edition2015 tfwrap-e2e-edition2018 tfwrap-e2e-dispatch tfwrap-e2e-names tfwrap-e2e-clippy})

work=$ROOT/target/msrv
rm -rf "$work/src"
mkdir -p "$work/src"
git ls-files -z | (cd "$ROOT" && xargs -0 cp --parents -t "$work/src")
rm -f "$work/src/Cargo.lock"
# An edition 2024 manifest is beyond the old cargo's reading.
rm -rf "$work/src/tests/e2e/edition2024"
echo "msrv: $("$RUSTC" --version), $("$CARGO" --version)"
args=()
for p in "${PACKAGES[@]}"; do args+=(-p "$p"); done
cd "$work/src"
RUSTFLAGS="--cfg tfwrap_msrv" RUSTDOCFLAGS="--cfg tfwrap_msrv" RUSTC="$RUSTC" RUSTDOC="$RUSTDOC" CARGO_TARGET_DIR="$work/target" "$CARGO" test --offline "${args[@]}"
# What needs a newer compiler is refused there with its own error: the
# compile-fail cases of tests/ui-msrv, by the same runner under this rustc.
TFWRAP_UI_CASES="$work/src/tests/ui-msrv" RUSTC="$RUSTC" CARGO_TARGET_DIR="$work/target" \
  "$CARGO" test --offline -p tfwrap-ui --test ui
