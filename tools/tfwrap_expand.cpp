// tfwrap-expand: the command-line front end over the lexer, parser and printer.
//
//   tfwrap-expand [--fmt] FILE|-      expand tfwrap's attributes and print the source
//   tfwrap-expand --roundtrip FILE…   parse each file and check that printing
//                                     it gives back the same tokens and spans
//
// Each mode is one function taking the remaining arguments; main() only picks it.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/lexer.h"
#include "syntax/parse.h"
#include "syntax/print.h"
#include "syntax/source_map.h"
#include "tools/expansion.h"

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

bool read_input(const std::string& path, std::string& out) {
  if (path != "-") return read_file(path, out);
  std::ostringstream ss;
  ss << std::cin.rdbuf();
  out = ss.str();
  return true;
}

// The text through rustfmt, when it is installed; otherwise unchanged.
std::string rustfmt(const std::string& text) {
  char path[] = "/tmp/tfwrap-expand-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return text;
  bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  std::string result = text;
  // The command holds only our own temporary path, never user input.
  std::string cmd = std::string("rustfmt --edition 2021 --quiet ") + path + " 2>/dev/null";
  if (written && std::system(cmd.c_str()) == 0) {
    std::string formatted;
    if (read_file(path, formatted)) result = formatted;
  } else {
    std::fprintf(stderr, "tfwrap-expand: rustfmt is not available or failed; output unformatted\n");
  }
  unlink(path);
  return result;
}

int run_expand(const std::string& path, bool fmt) {
  std::string text;
  const std::string name = path == "-" ? "<stdin>" : path;
  if (!read_input(path, text)) {
    std::fprintf(stderr, "error: cannot read %s\n", path.c_str());
    return 2;
  }
  SourceMap map;
  auto tokens = tfwrap::syntax::lex(text, map, name);
  if (!tokens.ok()) {
    std::fputs(tfwrap::tools::render_diagnostic({tokens.error().message, tokens.error().start}, map)
                   .c_str(),
               stderr);
    return 1;
  }
  auto expansion = tfwrap::tools::expand_file(tokens.value());
  std::string out = tfwrap::tools::format_source(expansion.tokens);
  if (fmt) out = rustfmt(out);
  std::fputs(out.c_str(), stdout);
  for (const auto& d : expansion.diagnostics)
    std::fputs(tfwrap::tools::render_diagnostic(d, map).c_str(), stderr);
  return expansion.diagnostics.empty() ? 0 : 1;
}

void usage(FILE* to) {
  std::fprintf(to,
               "usage: tfwrap-expand [--fmt] FILE.rs | -\n"
               "       tfwrap-expand --roundtrip FILE...\n"
               "\n"
               "Expands every item of a Rust source file that carries\n"
               "#[unsafe_target_feature(...)] or #[unsafe_target_feature_specialize(...)]\n"
               "(also written with a tfwrap:: path), at any depth of inline modules, and\n"
               "prints the resulting source. The expansion is the same as under rustc.\n"
               "Errors are printed as rustc prints them; the exit status is then 1.\n"
               "\n"
               "  -             read the source from standard input\n"
               "  --fmt         format the output with rustfmt, when it is installed\n"
               "  --roundtrip   check that parsing and printing each file gives back its tokens\n"
               "  --help        show this text\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    usage(stderr);
    return 2;
  }
  if (args[0] == "--help" || args[0] == "-h") {
    usage(stdout);
    return 0;
  }
  if (args[0] == "--roundtrip") return run_roundtrip({args.begin() + 1, args.end()});
  bool fmt = false;
  std::vector<std::string> files;
  for (const auto& a : args) {
    if (a == "--fmt") {
      fmt = true;
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      std::fprintf(stderr, "tfwrap-expand: unknown option %s\n", a.c_str());
      usage(stderr);
      return 2;
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 1) {
    usage(stderr);
    return 2;
  }
  return run_expand(files[0], fmt);
}
