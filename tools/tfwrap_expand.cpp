// tfwrap-expand: the command-line front end over the lexer, parser and printer.
//
//   tfwrap-expand [--edition E] [--fmt] FILE|-      expand tfwrap's attributes and print the source
//   tfwrap-expand [--edition E] --roundtrip FILE…   parse each file and check that printing
//                                                   it gives back the same tokens and spans
//
// Each mode is one function taking the remaining arguments; the entry only
// picks it. The entry is a C function so that both the CMake build (through
// tools/main.cpp) and the cargo package (tools/expand) can call it.
#include "tools/tfwrap_expand.h"

#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <optional>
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

using tfwrap::syntax::Edition;
using tfwrap::syntax::LexOptions;
using tfwrap::syntax::SourceMap;
using tfwrap::syntax::Span;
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

bool roundtrip_file(const std::string& path, LexOptions options) {
  std::string text;
  if (!read_file(path, text)) {
    std::fprintf(stderr, "%s: cannot read file\n", path.c_str());
    return false;
  }
  SourceMap map;
  auto tokens = tfwrap::syntax::lex(text, map, path, options);
  if (!tokens.ok()) {
    report(map, path, tokens.error().start, tokens.error().message);
    return false;
  }
  tfwrap::syntax::Arena arena;
  auto file = tfwrap::syntax::parse_file(tokens.value(), Span::call_site(), arena);
  if (!file.ok()) {
    report(map, path, file.error().start, file.error().message);
    return false;
  }
  TokenStream printed = tfwrap::syntax::to_stream(file.value());
  if (std::optional<Span> at = tfwrap::syntax::first_difference(tokens.value(), printed)) {
    report(map, path, *at, "printed tokens differ from the input");
    return false;
  }
  return true;
}

int run_roundtrip(const std::vector<std::string>& files, LexOptions options) {
  if (files.empty()) {
    std::fprintf(stderr, "tfwrap-expand --roundtrip: no files given\n");
    return 2;
  }
  int failed = 0;
  for (const std::string& f : files)
    if (!roundtrip_file(f, options)) ++failed;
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
std::string rustfmt(const std::string& text, std::string_view edition) {
  char path[] = "/tmp/tfwrap-expand-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return text;
  bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  std::string result = text;
  // The command holds only our own temporary path, never user input.
  std::string cmd =
      "rustfmt --edition " + std::string(edition) + " --quiet " + path + " 2>/dev/null";
  if (written && std::system(cmd.c_str()) == 0) {
    std::string formatted;
    if (read_file(path, formatted)) result = formatted;
  } else {
    std::fprintf(stderr, "tfwrap-expand: rustfmt is not available or failed; output unformatted\n");
  }
  unlink(path);
  return result;
}

struct Options {
  LexOptions lex;
  std::string_view edition = "2021";
  bool fmt = false;
  bool roundtrip = false;
};

int run_expand(const std::string& path, const Options& options) {
  std::string text;
  const std::string name = path == "-" ? "<stdin>" : path;
  if (!read_input(path, text)) {
    std::fprintf(stderr, "error: cannot read %s\n", path.c_str());
    return 2;
  }
  SourceMap map;
  auto tokens = tfwrap::syntax::lex(text, map, name, options.lex);
  if (!tokens.ok()) {
    std::fputs(tfwrap::tools::render_diagnostic({tokens.error().message, tokens.error().start}, map)
                   .c_str(),
               stderr);
    return 1;
  }
  // The source map keeps its own copy of the text.
  std::string().swap(text);
  auto expansion = tfwrap::tools::expand_file(tokens.value());
  // The input is done with: what the output shares of it stays.
  tokens.value() = TokenStream();
  if (options.fmt) {
    std::string out = rustfmt(tfwrap::tools::format_source(expansion.tokens), options.edition);
    std::fputs(out.c_str(), stdout);
  } else {
    tfwrap::tools::format_source(expansion.tokens, stdout);
  }
  for (const auto& d : expansion.diagnostics)
    std::fputs(tfwrap::tools::render_diagnostic(d, map).c_str(), stderr);
  return expansion.diagnostics.empty() ? 0 : 1;
}

void usage(FILE* to) {
  std::fprintf(to,
               "usage: tfwrap-expand [--edition E] [--fmt] FILE.rs | -\n"
               "       tfwrap-expand [--edition E] --roundtrip FILE...\n"
               "\n"
               "Expands every item of a Rust source file that carries\n"
               "#[unsafe_target_feature(...)] or #[unsafe_target_feature_specialize(...)]\n"
               "(also written with a tfwrap:: path), at any depth of inline modules, and\n"
               "prints the resulting source. The expansion is the same as under rustc.\n"
               "Errors are printed as rustc prints them; the exit status is then 1.\n"
               "\n"
               "  -             read the source from standard input\n"
               "  --edition E   lex the source as edition E: 2015, 2018, 2021 (default) or 2024\n"
               "  --fmt         format the output with rustfmt, when it is installed\n"
               "  --roundtrip   check that parsing and printing each file gives back its tokens\n"
               "  --help        show this text\n");
}

std::optional<Edition> parse_edition(std::string_view e) {
  if (e == "2015") return Edition::E2015;
  if (e == "2018") return Edition::E2018;
  if (e == "2021") return Edition::E2021;
  if (e == "2024") return Edition::E2024;
  return std::nullopt;
}

int run(const std::vector<std::string>& args) {
  if (args.empty()) {
    usage(stderr);
    return 2;
  }
  Options options;
  std::vector<std::string> files;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      usage(stdout);
      return 0;
    }
    if (a == "--fmt") {
      options.fmt = true;
    } else if (a == "--roundtrip") {
      options.roundtrip = true;
    } else if (a == "--edition" || a.starts_with("--edition=")) {
      std::string_view value;
      if (a == "--edition") {
        if (i + 1 == args.size()) {
          std::fprintf(stderr, "tfwrap-expand: --edition needs a value\n");
          return 2;
        }
        value = args[++i];
      } else {
        value = std::string_view(a).substr(10);
      }
      auto edition = parse_edition(value);
      if (!edition) {
        std::fprintf(stderr, "tfwrap-expand: unknown edition %.*s (2015, 2018, 2021 or 2024)\n",
                     static_cast<int>(value.size()), value.data());
        return 2;
      }
      options.lex.edition = *edition;
      options.edition = value;
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      std::fprintf(stderr, "tfwrap-expand: unknown option %s\n", a.c_str());
      usage(stderr);
      return 2;
    } else {
      files.push_back(a);
    }
  }
  if (options.roundtrip) {
    if (options.fmt) {
      std::fprintf(stderr, "tfwrap-expand: --fmt does not apply to --roundtrip\n");
      return 2;
    }
    return run_roundtrip(files, options.lex);
  }
  if (files.size() != 1) {
    usage(stderr);
    return 2;
  }
  return run_expand(files[0], options);
}

}  // namespace

extern "C" int tfwrap_expand_main(int argc, char** argv) {
#if defined(__GLIBC__)
  // glibc raises its mmap threshold to the size of each mapped block freed
  // (the source text, a grown stream), so later blocks of that size come from
  // the heap and stay there as holes once freed: on a 25 MB module that was
  // 13 MB of the peak. A fixed threshold gives every large block back.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
  // Nothing may unwind out of a C function; out of memory is the likely cause.
  try {
    // The run's token text, freed at once at the end.
    tfwrap::syntax::TokenArena texts;
    tfwrap::syntax::TokenArena::Scope text_scope(texts);
    return run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tfwrap-expand: internal error: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "tfwrap-expand: internal error\n");
  }
  return 3;
}
