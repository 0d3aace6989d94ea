// Token dump of our lexer, in the same format as tests/tokendump's proc macro,
// so that scripts/lexer_vs_rustc.sh can compare the two line by line.
//
//   lexer_dump [--edition E] OUT_DIR FILE...   writes OUT_DIR/<n>.txt for the n-th FILE
//   lexer_dump [--edition E] FILE              prints to stdout
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "syntax/lexer.h"

using namespace tfwrap::syntax;

namespace {

// Literal text may hold raw line breaks, which would split one token over several lines of the
// dump. The backslash is doubled too, so that a real newline and the two source characters `\n`
// stay distinct. Other bytes, those of UTF-8 sequences included, are copied as they are.
std::string escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string pos(const SourceMap& map, Span s) {
  auto a = map.start(s), b = map.end(s);
  return std::to_string(a.line) + ":" + std::to_string(a.column + 1) + "-" +
         std::to_string(b.line) + ":" + std::to_string(b.column + 1);
}

// Writes one line per token in source order. A group's line comes before its contents, which
// recurse two spaces deeper; its closing delimiter gets no line of its own and shows up only as
// the `close` position.
void dump(const SourceMap& map, const TokenStream& ts, int depth, std::string& out) {
  for (const TokenTree& tt : ts) {
    out.append(static_cast<size_t>(depth) * 2, ' ');
    if (auto* g = tt.group()) {
      const char* d = g->delimiter() == Delimiter::Parenthesis ? "("
                      : g->delimiter() == Delimiter::Brace     ? "{"
                      : g->delimiter() == Delimiter::Bracket   ? "["
                                                               : "none";
      out += std::string("group ") + d + " @" + pos(map, g->span()) + " open " +
             pos(map, g->span_open()) + " close " + pos(map, g->span_close()) + "\n";
      dump(map, g->stream(), depth + 1, out);
    } else if (auto* i = tt.ident()) {
      out += "ident " + i->text() + " @" + pos(map, i->span()) + "\n";
    } else if (auto* p = tt.punct()) {
      out += std::string("punct ") + p->ch() +
             (p->spacing() == Spacing::Joint ? " joint" : " alone") + " @" + pos(map, p->span()) +
             "\n";
    } else {
      // Not checked for null: a tree that is no group, identifier or punctuation mark is taken to
      // be a literal.
      auto* l = tt.literal();
      out += "lit " + escape(l->text()) + " @" + pos(map, l->span()) + "\n";
    }
  }
}

std::string dump_file(const std::string& path, LexOptions options) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  SourceMap map;
  auto r = lex(text, map, path, options);
  // A lexing error makes up the whole dump, as a single line such as `error 3:7 message`.
  if (!r.ok()) {
    auto lc = map.start(r.error().start);
    return "error " + std::to_string(lc.line) + ":" + std::to_string(lc.column + 1) + " " +
           r.error().message + "\n";
  }
  std::string out;
  dump(map, r.value(), 0, out);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  LexOptions options;
  if (args.size() >= 2 && args[0] == "--edition") {
    const std::string& e = args[1];
    options.edition = e == "2015"   ? Edition::E2015
                      : e == "2018" ? Edition::E2018
                      : e == "2024" ? Edition::E2024
                                    : Edition::E2021;
    // Must come after the edition is chosen, because `e` refers to `args[1]` and erasing shifts
    // the elements under it.
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.size() == 1) {
    std::cout << dump_file(args[0], options);
    return 0;
  }
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: %s [--edition E] FILE | OUT_DIR FILE...\n", argv[0]);
    return 2;
  }
  // `args[0]` is the directory, so the file at index 1 goes to `0.txt`. The directory has to exist
  // already, since opening a stream does not create it.
  for (size_t i = 1; i < args.size(); ++i) {
    std::ofstream out(args[0] + "/" + std::to_string(i - 1) + ".txt", std::ios::binary);
    out << dump_file(args[i], options);
  }
  return 0;
}
