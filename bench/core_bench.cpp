// In-process cost of the core: expanding a large module with
// unsafe_target_feature (and specializing it, with and without a dispatching
// module) against a lex, parse and print round trip of the same input. Rates
// are input token trees per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "src/lib.h"
#include "syntax/lexer.h"
#include "syntax/parse.h"
#include "syntax/print.h"

namespace {

using tfwrap::syntax::File;
using tfwrap::syntax::SourceMap;
using tfwrap::syntax::Span;
using tfwrap::syntax::TokenStream;

// One function of the generated input, cycling through four shapes: slices,
// `&mut`, generics with a wildcard parameter and a where clause, `mut` pattern.
std::string function_source(int i) {
  const std::string n = std::to_string(i);
  switch (i % 4) {
    case 0:
      return "pub fn dot" + n +
             "(a: &[f32], b: &[f32]) -> f32 { let mut s = 0.0f32; "
             "for (x, y) in a.iter().zip(b) { s += x * y; } s }\n";
    case 1:
      return "pub fn scale" + n +
             "(xs: &mut [f32], k: f32) { for x in xs.iter_mut() { *x *= k; } }\n";
    case 2:
      return "pub fn pick" + n +
             "<T: Copy + Default>(xs: &[T], _: usize) -> T where T: PartialOrd "
             "{ let mut m = T::default(); for &x in xs { if x > m { m = x; } } m }\n";
    default:
      return "pub fn mix" + n +
             "(mut a: u32, b: u32) -> u32 { a ^= b.rotate_left(5); a.wrapping_mul(0x9e37_79b9) }\n";
  }
}

std::string module_source(int functions) {
  std::string s = "pub mod m {\n";
  for (int i = 0; i < functions; ++i) s += function_source(i);
  return s + "}\n";
}

// Token trees, each group counted once plus its contents. Input nesting is shallow.
int64_t count_trees(const TokenStream& ts) {
  int64_t n = 0;
  for (const auto& tt : ts) {
    ++n;
    if (const auto* g = tt.group()) n += count_trees(g->stream());
  }
  return n;
}

TokenStream lex_or_die(const std::string& source, SourceMap& map) {
  auto r = tfwrap::syntax::lex(source, map);
  return r.ok() ? std::move(r).value() : TokenStream();
}

// The fixture data of one benchmark: the source, its tokens and the attribute.
struct Input {
  SourceMap map;
  std::string source;
  TokenStream tokens;
  TokenStream attr;
  int64_t trees = 0;

  Input(int functions, const std::string& attr_source) : source(module_source(functions)) {
    tokens = lex_or_die(source, map);
    attr = lex_or_die(attr_source, map);
    trees = count_trees(tokens);
  }
};

void set_rate(benchmark::State& state, int64_t trees) {
  state.counters["tokens/s"] =
      benchmark::Counter(static_cast<double>(trees), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["tokens"] = static_cast<double>(trees);
}

bool is_error(const TokenStream& out) {
  return out.to_string().find("compile_error") != std::string::npos;
}

void BM_Lex(benchmark::State& state) {
  Input in(static_cast<int>(state.range(0)), "\"avx2\"");
  for (auto _ : state) {
    SourceMap map;
    benchmark::DoNotOptimize(tfwrap::syntax::lex(in.source, map));
  }
  set_rate(state, in.trees);
}

// Tokens in, tokens out, like the expansions below.
// One parse and print of a file; false (and the benchmark skipped) if it does not parse.
bool parse_print(benchmark::State& state, const TokenStream& tokens) {
  // One arena per parse, as each expansion has its own.
  tfwrap::syntax::Arena arena;
  auto file = tfwrap::syntax::parse_file(tokens, Span::call_site(), arena);
  if (!file.ok()) {
    state.SkipWithError("parse failed");
    return false;
  }
  TokenStream out;
  tfwrap::syntax::to_tokens(file.value(), out);
  benchmark::DoNotOptimize(out);
  return true;
}

void BM_ParsePrint(benchmark::State& state) {
  Input in(static_cast<int>(state.range(0)), "\"avx2\"");
  for (auto _ : state)
    if (!parse_print(state, in.tokens)) break;
  set_rate(state, in.trees);
}

void BM_LexParsePrint(benchmark::State& state) {
  Input in(static_cast<int>(state.range(0)), "\"avx2\"");
  for (auto _ : state) {
    SourceMap map;
    auto tokens = tfwrap::syntax::lex(in.source, map);
    if (!tokens.ok()) {
      state.SkipWithError("lex failed");
      break;
    }
    if (!parse_print(state, tokens.value())) break;
  }
  set_rate(state, in.trees);
}

template <TokenStream (*Entry)(const TokenStream&, const TokenStream&)>
void expand(benchmark::State& state, const char* attr) {
  Input in(static_cast<int>(state.range(0)), attr);
  TokenStream first = Entry(in.attr, in.tokens);
  if (is_error(first)) {
    state.SkipWithError("the expansion returned a compile error");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(Entry(in.attr, in.tokens));
  set_rate(state, in.trees);
  state.counters["out_tokens"] = static_cast<double>(count_trees(first));
}

void BM_ExpandMod(benchmark::State& state) {
  expand<tfwrap::unsafe_target_feature>(state, "\"avx2\"");
}

void BM_SpecializeMod(benchmark::State& state) {
  expand<tfwrap::unsafe_target_feature_specialize>(state, "\"sse2\", \"avx2,fma\"");
}

// The same with a dispatching module: a dispatcher per function, and the
// tables (the cost of the dispatcher's emitter).
void BM_SpecializeDispatch(benchmark::State& state) {
  expand<tfwrap::unsafe_target_feature_specialize>(state, "\"sse2\", \"avx2,fma\", dispatch");
}

// rustc's usual case: one call per annotated function.
void BM_ExpandEachFn(benchmark::State& state) {
  const int functions = static_cast<int>(state.range(0));
  SourceMap map;
  std::vector<TokenStream> items;
  int64_t trees = 0;
  for (int i = 0; i < functions; ++i) {
    items.push_back(lex_or_die(function_source(i), map));
    trees += count_trees(items.back());
  }
  TokenStream attr = lex_or_die("\"avx2\"", map);
  if (is_error(tfwrap::unsafe_target_feature(attr, items[0]))) {
    state.SkipWithError("the expansion returned a compile error");
    return;
  }
  for (auto _ : state)
    for (const auto& item : items)
      benchmark::DoNotOptimize(tfwrap::unsafe_target_feature(attr, item));
  set_rate(state, trees);
}

constexpr int kFunctions = 4000;
BENCHMARK(BM_Lex)->Arg(kFunctions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParsePrint)->Arg(kFunctions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LexParsePrint)->Arg(kFunctions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpandMod)->Arg(kFunctions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpecializeMod)->Arg(kFunctions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpecializeDispatch)->Arg(kFunctions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpandEachFn)->Arg(kFunctions)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
