#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang's libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer, straight from the sources (the CMake build
# needs no clang), seeds them from the repository's test inputs and runs each
# for a bounded time. Any crash, leak, hang or broken invariant fails the run
# and leaves the input under build/fuzz/crashes/.
#
#   scripts/fuzz.sh [--long | --time SECONDS] [--workers N] [--runs N --seed S] [TARGET...]
#
# Targets: lex, lex_parse_print, macro_entries, capi (default: all, run side
# by side, 60 s each). --long runs each for an hour on 4 worker processes
# (10 million executions or more per target). No input may take more
# than a second. The corpora in build/fuzz/corpus/ are kept between runs.
# --runs N --seed S (one worker, a fresh corpus) tries the same N inputs on
# every machine, whatever its speed: what CI runs, so that its verdict is
# the change's and not the luck of the draw; longer runs find the new ones.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
workers=1
runs=
seed=
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --long) seconds=3600; workers=4 ;;
    --time) seconds="$2"; shift ;;
    --workers) workers="$2"; shift ;;
    --runs) runs="$2"; shift ;;
    --seed) seed="$2"; shift ;;
    -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1") ;;
  esac
  shift
done
[ ${#targets[@]} -gt 0 ] || targets=(lex lex_parse_print macro_entries capi)

CXX=${FUZZ_CXX:-clang++}
OUT=build/fuzz
SAN="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
mkdir -p "$OUT"

# libFuzzer's runtime comes with clang but is packaged apart on Debian.
have_libfuzzer() {
  echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
    "$CXX" -x c++ -fsanitize=fuzzer - -o "$OUT/probe" 2>/dev/null
}
if ! have_libfuzzer; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq libclang-rt-14-dev >/dev/null
  fi
  have_libfuzzer || { echo "fuzz.sh: $CXX cannot link libFuzzer (Debian: libclang-rt-14-dev)" >&2; exit 1; }
fi

# A generated makefile gives incremental, parallel compiles with header dependencies.
cat > "$OUT/Makefile" <<MAKE
CXX := $CXX
FLAGS := -std=c++20 -O1 -g -Wall -Wextra -I$PWD $SAN -MMD -MP
LIB_SRC := \$(wildcard $PWD/syntax/*.cpp $PWD/src/*.cpp $PWD/bridge/*.cpp)
LIB_OBJ := \$(patsubst $PWD/%.cpp,obj/%.o,\$(LIB_SRC))
FUZZ_OBJ := \$(patsubst %,obj/fuzz/%.o,lex lex_parse_print macro_entries capi make_seeds)
all: lex lex_parse_print macro_entries capi make_seeds
obj/fuzz/make_seeds.o: FLAGS += -fno-sanitize=all
obj/%.o: $PWD/%.cpp
	@mkdir -p \$(dir \$@)
	\$(CXX) \$(FLAGS) -fsanitize=fuzzer-no-link -c \$< -o \$@
lex lex_parse_print macro_entries capi: %: obj/fuzz/%.o \$(LIB_OBJ)
	\$(CXX) $SAN -fsanitize=fuzzer \$^ -o \$@
# The seed maker runs as a plain program: objects without libFuzzer's main.
make_seeds: obj/fuzz/make_seeds.o \$(LIB_OBJ)
	\$(CXX) $SAN \$^ -o \$@
-include \$(LIB_OBJ:.o=.d) \$(FUZZ_OBJ:.o=.d)
MAKE
make -s -C "$OUT" -j"$(nproc)"

# Seeds: whole files for the lexer, and every use of the two attributes
# in them, as source and as a wire request, for the other two targets.
mapfile -t inputs < <(find tests/expand tests/ui tests/lexer/fixtures tests/e2e/*/src \
                        -name '*.rs' -not -name '*.expanded.rs' | sort)
[ -z "$seed" ] || rm -rf "$OUT/corpus"
mkdir -p "$OUT/corpus/lex" "$OUT/corpus/lex_parse_print" "$OUT/corpus/macro_entries" "$OUT/corpus/capi" \
         "$OUT/seeds/macro" "$OUT/seeds/capi" "$OUT/crashes"
for f in "${inputs[@]}"; do
  cp "$f" "$OUT/corpus/lex/${f//\//_}"
  cp "$f" "$OUT/corpus/lex_parse_print/${f//\//_}"
done
ASAN_OPTIONS=detect_leaks=0 "$OUT/make_seeds" "$OUT/seeds" "${inputs[@]}" >/dev/null
cp "$OUT/seeds/macro/"* "$OUT/corpus/macro_entries/"
cp "$OUT/seeds/capi/"* "$OUT/corpus/capi/"

run() {
  local t=$1 extra=()
  [ "$t" = capi ] || extra+=(-dict=fuzz/rust.dict)
  # Worker processes would otherwise carry on past timeouts and crashes.
  [ "$workers" -le 1 ] || extra+=(-fork="$workers" -ignore_timeouts=0 -ignore_ooms=0 -ignore_crashes=0)
  [ -z "$runs" ] || extra+=(-runs="$runs")
  [ -z "$seed" ] || extra+=(-seed="$seed")
  "$OUT/$t" "$OUT/corpus/$t" "${extra[@]}" -max_total_time="$seconds" -timeout=1 \
    -max_len=8192 -print_final_stats=1 -artifact_prefix="$OUT/crashes/$t-" \
    >"$OUT/$t.log" 2>&1
}

# Executions: the final statistics of one process, or the last progress
# line (`#N: …`) of a run with worker processes.
executions() {
  if [ "$workers" -le 1 ]; then
    grep -o 'stat::number_of_executed_units: [0-9]*' "$1" | awk '{print $2}'
  else
    grep -o '^#[0-9]*:' "$1" | tail -1 | tr -d '#:'
  fi
}

pids=()
for t in "${targets[@]}"; do
  run "$t" & pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    how="in $seconds s"
    [ -z "$runs" ] || how="of $runs${seed:+ from seed $seed}"
    printf '%-16s ok   %s runs %s\n' "$t" "$(executions "$OUT/$t.log")" "$how"
  else
    status=1
    printf '%-16s FAILED (log: %s/%s.log)\n' "$t" "$OUT" "$t"
    grep -E 'ERROR|invariant|SUMMARY|Test unit written' "$OUT/$t.log" | head -20 || true
  fi
done
exit $status
