// tfwrap-expand: the command-line front end over the lexer, parser and printer.
//
//   tfwrap-expand --roundtrip FILE…   parse each file and check that printing
//                                     it gives back the same tokens and spans
//
// Each mode is one function taking the remaining arguments; main() only picks it.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/lexer.h"
#include "syntax/parse.h"
#include "syntax/print.h"
#include "syntax/source_map.h"

namespace {

using tfwrap::syntax::Span;
using tfwrap::syntax::SourceMap;
using tfwrap::syntax::TokenStream;
using tfwrap::syntax::TokenTree;

bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

void report(const SourceMap& map, const std::string& file, Span at, std::string_view message) {
  if (at.is_call_site()) {
    std::fprintf(stderr, "%s: %.*s\n", file.c_str(), static_cast<int>(message.size()),
                 message.data());
    return;
  }
  auto lc = map.start(at);
  std::fprintf(stderr, "%s:%u:%u: %.*s\n", file.c_str(), lc.line, lc.column + 1,
               static_cast<int>(message.size()), message.data());
}

// The first place where two streams differ in tokens or spans; walked with an
// explicit stack so that deep input cannot exhaust ours.
bool first_difference(const TokenStream& a, const TokenStream& b, Span& at) {
  struct Frame {
    const TokenStream* a;
    const TokenStream* b;
    size_t i;
  };
  std::vector<Frame> stack{{&a, &b, 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.i == f.a->size() || f.i == f.b->size()) {
      if (f.a->size() != f.b->size()) {
        const TokenStream& longer = f.a->size() > f.b->size() ? *f.a : *f.b;
        at = longer[f.i].span();
        return true;
      }
      stack.pop_back();
      continue;
    }
    const TokenTree& x = (*f.a)[f.i];
    const TokenTree& y = (*f.b)[f.i];
    ++f.i;
    at = x.span();
    if (x.variant().index() != y.variant().index() || x.span() != y.span()) return true;
    if (const auto* g = x.group()) {
      const auto* h = y.group();
      if (g->delimiter != h->delimiter || g->span_open != h->span_open ||
          g->span_close != h->span_close)
        return true;
      stack.push_back({&g->stream, &h->stream, 0});
      continue;
    }
    TokenStream one_x, one_y;
    one_x.push_back(x);
    one_y.push_back(y);
    if (!tfwrap::syntax::same_tokens(one_x, one_y)) return true;
  }
  return false;
}

bool roundtrip_file(const std::string& path) {
  std::string text;
  if (!read_file(path, text)) {
    std::fprintf(stderr, "%s: cannot read file\n", path.c_str());
    return false;
  }
  SourceMap map;
  auto tokens = tfwrap::syntax::lex(text, map, path);
  if (!tokens.ok()) {
    report(map, path, tokens.error().start, tokens.error().message);
    return false;
  }
  auto file = tfwrap::syntax::parse_file(tokens.value(), Span::call_site());
  if (!file.ok()) {
    report(map, path, file.error().start, file.error().message);
    return false;
  }
  TokenStream printed = tfwrap::syntax::to_stream(file.value());
  Span at;
  if (first_difference(tokens.value(), printed, at)) {
    report(map, path, at, "printed tokens differ from the input");
    return false;
  }
  return true;
}

int run_roundtrip(const std::vector<std::string>& files) {
  if (files.empty()) {
    std::fprintf(stderr, "tfwrap-expand --roundtrip: no files given\n");
    return 2;
  }
  int failed = 0;
  for (const std::string& f : files)
    if (!roundtrip_file(f)) ++failed;
  if (failed) std::fprintf(stderr, "%d of %zu files failed\n", failed, files.size());
  return failed ? 1 : 0;
}

void usage() {
  std::fprintf(stderr,
               "usage: tfwrap-expand --roundtrip FILE...\n"
               "  --roundtrip   check that parsing and printing each file gives back its tokens\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    usage();
    return 2;
  }
  std::string_view mode = argv[1];
  std::vector<std::string> rest(argv + 2, argv + argc);
  if (mode == "--roundtrip") return run_roundtrip(rest);
  usage();
  return 2;
}
