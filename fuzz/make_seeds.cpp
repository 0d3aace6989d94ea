// Seed maker: finds every use of the two attributes in Rust source files and
// writes it as a seed of the macro target (attribute tokens, NUL, item
// tokens) and of the C ABI target (entry byte, then the request as the Rust
// half of the wire encodes it).
//
//   make_seeds OUT_DIR FILE...   writes OUT_DIR/macro/* and OUT_DIR/capi/*
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/wire.h"
#include "syntax/lexer.h"

using namespace tfwrap::syntax;

namespace {

struct Use {
  uint32_t entry;
  TokenStream attr;
  TokenStream item;
};

// The argument group when `bracket` holds `…unsafe_target_feature(…)` or
// `…unsafe_target_feature_specialize(…)`.
const Group* macro_args(const Group& bracket, uint32_t& entry) {
  const TokenStream& ts = bracket.stream();
  if (ts.size() < 2 || !ts[ts.size() - 1].group()) return nullptr;
  const TokenTree& name = ts[ts.size() - 2];
  if (name.is_ident("unsafe_target_feature"))
    entry = 0;
  else if (name.is_ident("unsafe_target_feature_specialize"))
    entry = 1;
  else
    return nullptr;
  return ts[ts.size() - 1].group();
}

// An item ends at its first `;` or brace group at its own level: enough for
// the items that the test inputs annotate.
void find_uses(const TokenStream& ts, std::vector<Use>& uses) {
  for (size_t i = 0; i < ts.size(); ++i) {
    if (auto* g = ts[i].group()) find_uses(g->stream(), uses);
    if (!ts[i].is_punct('#') || i + 1 >= ts.size() || !ts[i + 1].group()) continue;
    uint32_t entry = 0;
    const Group* args = macro_args(*ts[i + 1].group(), entry);
    if (!args) continue;
    Use u{entry, args->stream(), {}};
    for (size_t j = i + 2; j < ts.size(); ++j) {
      u.item.push_back(ts[j]);
      const Group* body = ts[j].group();
      if (ts[j].is_punct(';') || (body && body->delimiter() == Delimiter::Brace)) break;
    }
    uses.push_back(std::move(u));
  }
}

bool write(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
  return static_cast<bool>(f);
}

bool write(const std::string& path, const std::vector<uint8_t>& bytes) {
  return write(path, std::string(bytes.begin(), bytes.end()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_seeds OUT_DIR FILE...\n");
    return 2;
  }
  const std::string out_dir = argv[1];
  int n = 0;
  for (int a = 2; a < argc; ++a) {
    std::ifstream f(argv[a], std::ios::binary);
    std::stringstream text;
    text << f.rdbuf();
    SourceMap map;
    auto tokens = lex(text.str(), map, argv[a]);
    if (!tokens) continue;
    std::vector<Use> uses;
    find_uses(*tokens, uses);
    for (const Use& u : uses) {
      std::string source = u.attr.to_string() + '\0' + u.item.to_string();
      std::vector<uint8_t> request{static_cast<uint8_t>(u.entry)};
      uint32_t next = 1;
      tfwrap::bridge::encode_request_stream(u.attr, next, request);
      tfwrap::bridge::encode_request_stream(u.item, next, request);
      const std::string name = "/seed" + std::to_string(n++);
      if (!write(out_dir + "/macro" + name, source) || !write(out_dir + "/capi" + name, request)) {
        std::fprintf(stderr, "make_seeds: cannot write to %s\n", out_dir.c_str());
        return 1;
      }
    }
  }
  std::printf("%d seeds\n", n);
  return 0;
}
