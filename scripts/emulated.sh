#!/usr/bin/env bash
# The dispatching modules on CPUs that this machine is not, under QEMU's
# user mode: the dispatch end-to-end tests and the demo on an x86-64 without
# AVX2 (`-cpu Nehalem`) and one without SSSE3 (`-cpu qemu64`), and the
# AArch64 end-to-end crate, built by Debian's rustc (the oldest supported)
# for aarch64-unknown-linux-gnu, with SVE (`-cpu max`) and without
# (`-cpu cortex-a53`). Each run is told which copy that CPU must get, and a
# copy called on a CPU without its features dies of an illegal instruction.
# Installs what it needs as root (qemu-user, the arm64 architecture's
# libstd-rust-dev, the aarch64 cross linker). Prints the time it took.
#   scripts/emulated.sh
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
export PATH="$HOME/.cargo/bin:$PATH"
start=$SECONDS
say() { printf '\n-- %s\n' "$*"; }

# ---- packages ---------------------------------------------------------------
# apt may be busy with another job on a shared machine: wait and retry.
apt_retry() {
  local i
  for i in $(seq 1 20); do
    if apt-get "$@"; then return 0; fi
    echo "emulated: apt-get $1 failed (the dpkg lock may be held), retrying in 15 s" >&2
    sleep 15
  done
  return 1
}
need=()
for pkg in qemu-user gcc-aarch64-linux-gnu rustc cargo libstd-rust-dev:arm64; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "emulated: missing Debian packages; as root: dpkg --add-architecture arm64 &&" \
      "apt-get update && apt-get install ${need[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  dpkg --print-foreign-architectures | grep -qx arm64 || dpkg --add-architecture arm64
  apt_retry update -qq
  apt_retry install -y -qq "${need[@]}"
fi

# ---- x86-64 -----------------------------------------------------------------
if [ "$(uname -m)" = x86_64 ]; then
  host=x86_64-unknown-linux-gnu
  runner=CARGO_TARGET_X86_64_UNKNOWN_LINUX_GNU_RUNNER
  cargo build -q --offline --release -p tfwrap-demo
  # CPU, then the copies it must get: `kernels`, then `tiers`.
  for row in "Nehalem kernels_sse2 tiers_ssse3" "qemu64 kernels_sse2 tiers_sse2"; do
    read -r cpu kernels tiers <<<"$row"
    say "qemu-x86_64 -cpu $cpu: dispatch end-to-end tests (expecting $kernels, $tiers)"
    # With --target, the runner runs the test binary only; the proc macro
    # and the build script run natively.
    env "$runner=qemu-x86_64 -cpu $cpu" TFWRAP_E2E_EXPECT="$kernels $tiers" \
      cargo test -q --offline -p tfwrap-e2e-dispatch --target "$host" --lib
    say "qemu-x86_64 -cpu $cpu: the demo"
    out=$(qemu-x86_64 -cpu "$cpu" target/release/tfwrap-demo --size 2048 --reps 3)
    echo "$out"
    grep -q "kernels::tables(): kernels_avx2_fma  not on this CPU" <<<"$out"
    grep -q "kernels::table():  kernels_sse2 .* holds kernels_sse2" <<<"$out"
    grep -q "dispatchers call:  kernels_sse2" <<<"$out"
    grep -q "^all checks passed" <<<"$out"
  done
else
  echo "emulated: not an x86-64 machine, the x86-64 runs are skipped"
fi

# ---- AArch64, with Debian's rustc -------------------------------------------
# As scripts/msrv.sh: a copy of the sources without Cargo.lock (whose format
# the old cargo may not read) and without the edition 2024 crate.
target=aarch64-unknown-linux-gnu
work=$ROOT/target/emulated
rm -rf "$work/src"
mkdir -p "$work/src"
git ls-files -z | xargs -0 cp --parents -t "$work/src"
rm -f "$work/src/Cargo.lock"
rm -rf "$work/src/tests/e2e/edition2024"
echo "emulated: $(/usr/bin/rustc --version) for $target"
# One test thread: Debian's qemu-aarch64 (7.2) hangs when that libstd's test
# harness runs tests on several threads at once.
for row in "max kernels_sve" "cortex-a53 kernels_neon"; do
  read -r cpu want <<<"$row"
  say "qemu-aarch64 -cpu $cpu: AArch64 end-to-end tests (expecting $want)"
  (cd "$work/src" &&
    env RUSTC=/usr/bin/rustc RUSTDOC=/usr/bin/rustdoc CARGO_TARGET_DIR="$work/target" \
      CARGO_TARGET_AARCH64_UNKNOWN_LINUX_GNU_LINKER=aarch64-linux-gnu-gcc \
      "CARGO_TARGET_AARCH64_UNKNOWN_LINUX_GNU_RUNNER=qemu-aarch64 -L /usr/aarch64-linux-gnu -cpu $cpu" \
      TFWRAP_E2E_EXPECT="$want" \
      /usr/bin/cargo test -q --offline -p tfwrap-e2e-aarch64 --target "$target" --lib \
      -- --test-threads 1)
done

echo
echo "emulated CPUs: all runs passed in $((SECONDS - start)) s"
