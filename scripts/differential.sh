#!/usr/bin/env bash
# Differential test of the method expansion on generated crates: builds the
# proc macro once, then scripts/gen_crates.py writes random but plausible
# crates, keeps those rustc compiles without the attribute and compiles them
# again with #[tfwrap::unsafe_target_feature("avx2")] on every module-level
# fn and impl. An error other than the macro's refusals, or a warning the
# plain crate does not have, is a finding; the summary classes them by the
# first such diagnostic. Failing crates land in build/gen/fail/.
#
#   scripts/differential.sh --ci [--jobs J]
#       the CI run: the fixtures of tests/gen-findings/, then seed 1, 1000
#       crates; classes listed in tests/gen-findings/known.txt do not fail it
#   scripts/differential.sh [--seed N] [--count K] [--jobs J] [--reduce]
#                           [--allow-known FILE] [--out DIR] [--verbose]
#       a hand run (defaults: seed 1, 100 crates, 8 jobs); --reduce writes a
#       reduced crate per class next to the failing ones (*.min.rs)
set -euo pipefail
cd "$(dirname "$0")/.."
export PATH="$HOME/.cargo/bin:$PATH"
case "${1:-}" in
  -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
cargo build -q --offline -p tfwrap
lib=$PWD/target/debug/libtfwrap.so
if [ "${1:-}" = "--ci" ]; then
  shift
  known=tests/gen-findings/known.txt
  python3 scripts/gen_crates.py fixtures --lib "$lib" tests/gen-findings --allow-known "$known"
  exec python3 scripts/gen_crates.py run --lib "$lib" --seed 1 --count 1000 --allow-known "$known" "$@"
fi
exec python3 scripts/gen_crates.py run --lib "$lib" "$@"
