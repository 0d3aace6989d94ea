#!/usr/bin/env bash
# Round trip over real-world Rust: every .rs file of Debian's syn, serde and
# regex-syntax sources is lexed, parsed as a source file and printed back,
# and must give back the same tokens with the same spans.
#
#   scripts/roundtrip_corpus.sh [PATH/TO/tfwrap-expand]
#
# Without an argument the tool is built in build/roundtrip.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(librust-syn-dev librust-serde-dev librust-regex-syntax-dev)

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

mapfile -t FILES < <(for p in "${PACKAGES[@]}"; do dpkg -L "$p"; done | grep '\.rs$' | sort -u)
if [ ${#SKIP[@]} -gt 0 ]; then
  mapfile -t FILES < <(printf '%s\n' "${FILES[@]}" | grep -vxF -f <(printf '%s\n' "${SKIP[@]%% *}"))
fi
if [ ${#FILES[@]} -eq 0 ]; then
  echo "roundtrip: no .rs files found in ${PACKAGES[*]}" >&2
  exit 1
fi

"$TOOL" --roundtrip "${FILES[@]}"
echo "roundtrip: ${#FILES[@]} files give back their tokens and spans"
