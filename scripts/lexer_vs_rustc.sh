#!/usr/bin/env bash
# Compares our lexer with rustc's on real Rust: for every file, the tokens a
# proc macro receives (kind, text, spacing, start and end line:column, and a
# group's open and close spans) as dumped by tests/tokendump under rustc and
# by tests/lexer/dump.cpp with our lexer. Reports the first difference per
# file, and the files rustc itself rejects (with its reason).
#
#   scripts/lexer_vs_rustc.sh [--edition E] [FILE...]   default corpus: the
#   .rs files of Debian's librust-syn-dev, librust-serde-dev and
#   librust-regex-syntax-dev, plus tests/lexer/fixtures/*.rs; both sides lex
#   by edition E (default 2021)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
export PATH="$HOME/.cargo/bin:$PATH"
WORK=$ROOT/build/lexer-vs-rustc
rm -rf "$WORK/gen" "$WORK/rustc" "$WORK/ours"
mkdir -p "$WORK/gen" "$WORK/rustc" "$WORK/ours"

PACKAGES=(librust-syn-dev librust-serde-dev librust-regex-syntax-dev)
EDITION=2021
if [ "${1:-}" = --edition ]; then
  EDITION=$2
  shift 2
fi
if [ $# -gt 0 ]; then
  FILES=("$@")
else
  missing=()
  for p in "${PACKAGES[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
  if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq "${missing[@]}" >/dev/null
  fi
  mapfile -t FILES < <( { dpkg -L "${PACKAGES[@]}" | grep '\.rs$' | sort -u; ls "$ROOT"/tests/lexer/fixtures/*.rs; } | while read -r f; do [ -f "$f" ] && echo "$f"; done)
fi

# Our side: the dump program, built straight from the lexer's sources.
c++ -std=c++20 -O2 -I"$ROOT" "$ROOT"/tests/lexer/dump.cpp "$ROOT"/syntax/tokens.cpp \
  "$ROOT"/syntax/lexer.cpp "$ROOT"/syntax/source_map.cpp "$ROOT"/syntax/unicode.cpp \
  "$ROOT"/syntax/keywords.cpp "$ROOT"/syntax/error.cpp -o "$WORK/lexer_dump"

# rustc's side: the macro, then one crate with a module per file. Each module
# is `tokendump::dump!{"OUT"` on line 1 and the file's text from line 2 on (a
# leading BOM or shebang line, which rustc drops from a real file, is blanked).
CARGO_TARGET_DIR=$ROOT/target/lexer-vs-rustc cargo build -q --release \
  --manifest-path "$ROOT/tests/tokendump/Cargo.toml"
MACRO=$ROOT/target/lexer-vs-rustc/release/libtokendump.so

: > "$WORK/gen/lib.rs"
for i in "${!FILES[@]}"; do
  {
    printf 'tokendump::dump!{"%s/rustc/%d.txt"\n' "$WORK" "$i"
    sed -e '1s/^\xEF\xBB\xBF//' -e '1{/^#![^[]/s/.*//}' "${FILES[$i]}"
    printf '\n}\n'
  } > "$WORK/gen/m$i.rs"
  printf '#[path = "m%d.rs"] mod m%d;\n' "$i" "$i" >> "$WORK/gen/lib.rs"
done

# Files that rustc rejects are listed and dropped, then the crate is rebuilt.
declare -A REJECTED=()
for attempt in 1 2 3 4 5; do
  if rustc --edition "$EDITION" --crate-type lib --emit=metadata -o "$WORK/gen/libcorpus.rmeta" \
       --extern tokendump="$MACRO" --cap-lints allow "$WORK/gen/lib.rs" 2> "$WORK/rustc.log"; then
    break
  fi
  bad=$(grep -oE -- '--> [^:]*/gen/m[0-9]+\.rs' "$WORK/rustc.log" | grep -oE 'm[0-9]+' | sort -u || true)
  if [ -z "$bad" ]; then
    echo "rustc failed on the generated crate:" >&2
    head -30 "$WORK/rustc.log" >&2
    exit 1
  fi
  for m in $bad; do
    i=${m#m}
    reason=$(grep -B3 -m1 -E -- "--> [^:]*/gen/$m\.rs" "$WORK/rustc.log" | grep -m1 '^error' || echo "error")
    REJECTED[$i]=$reason
    sed -i "/ mod $m;\$/d" "$WORK/gen/lib.rs"
  done
done

"$WORK/lexer_dump" --edition "$EDITION" "$WORK/ours" "${FILES[@]}"

same=0
differ=0
for i in "${!FILES[@]}"; do
  [ -n "${REJECTED[$i]+x}" ] && continue
  if cmp -s "$WORK/rustc/$i.txt" "$WORK/ours/$i.txt"; then
    same=$((same + 1))
  else
    differ=$((differ + 1))
    echo "DIFFERS: ${FILES[$i]}"
    diff "$WORK/rustc/$i.txt" "$WORK/ours/$i.txt" | sed -n '1,5p' | sed 's/^/    /'
  fi
done
for i in "${!REJECTED[@]}"; do
  echo "rustc rejects ${FILES[$i]}: ${REJECTED[$i]}"
done
echo "lexer vs rustc (edition $EDITION): ${#FILES[@]} files, $same identical, $differ different, ${#REJECTED[@]} rejected by rustc"
[ "$differ" -eq 0 ]
