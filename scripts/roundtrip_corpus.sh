#!/usr/bin/env bash
# Round trip over real-world Rust: every .rs file of Debian's syn, serde,
# regex-syntax and tracing-attributes sources is lexed by its crate's edition
# (`edition` in its Cargo.toml; 2015 when absent), parsed as a source file and
# printed back, and must give back the same tokens with the same spans.
# tracing-attributes is an edition 2018 crate whose `quote!` input writes
# `#kind#value`, which lexes differently from 2021 on.
#
#   scripts/roundtrip_corpus.sh [PATH/TO/tfwrap-expand]
#
# Without an argument the tool is built in build/roundtrip.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(librust-syn-dev librust-serde-dev librust-regex-syntax-dev librust-tracing-attributes-dev)

# Files that rustc itself rejects would be listed here, one per line, with the reason.
SKIP=()

missing=()
for p in "${PACKAGES[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
fi

TOOL=${1:-}
if [ -z "$TOOL" ]; then
  cmake -S . -B build/roundtrip -DTFWRAP_BENCH=OFF >/dev/null
  cmake --build build/roundtrip -j"$(nproc)" --target tfwrap-expand >/dev/null
  TOOL=build/roundtrip/tfwrap-expand
fi

# Each package holds one crate directory in Debian's registry.
mapfile -t CRATES < <(dpkg -L "${PACKAGES[@]}" | grep -E '^/usr/share/cargo/registry/[^/]+$' | sort -u)
total=0
failed=0
for crate in "${CRATES[@]}"; do
  edition=$(sed -n 's/^edition *= *"\([0-9]*\)".*/\1/p' "$crate/Cargo.toml" | head -1)
  edition=${edition:-2015}
  mapfile -t FILES < <(find "$crate" -name '*.rs' -type f | sort)
  if [ ${#SKIP[@]} -gt 0 ]; then
    mapfile -t FILES < <(printf '%s\n' "${FILES[@]}" | grep -vxF -f <(printf '%s\n' "${SKIP[@]%% *}"))
  fi
  [ ${#FILES[@]} -gt 0 ] || continue
  total=$((total + ${#FILES[@]}))
  "$TOOL" --edition "$edition" --roundtrip "${FILES[@]}" || failed=1
done
if [ "$total" -eq 0 ]; then
  echo "roundtrip: no .rs files found in ${PACKAGES[*]}" >&2
  exit 1
fi
[ "$failed" = 0 ] || exit 1
echo "roundtrip: $total files of ${#CRATES[@]} crates give back their tokens and spans"
