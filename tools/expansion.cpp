// tfwrap-expand's expansion mode: finds the attribute uses, runs the same C++
// entries as the bridge, collects the errors, and lays the result out as text.
#include "tools/expansion.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "src/lib.h"
#include "src/refusals.h"
#include "src/rewrite_items.h"
#include "syntax/parse.h"
#include "syntax/print.h"

namespace tfwrap::tools {
namespace {

using namespace tfwrap::syntax;

enum class Macro { None, TargetFeature, Specialize };

Macro macro_of(const Attribute& a) {
  if (a.style != AttrStyle::Outer) return Macro::None;
  if (is_path_eq(a.path, "unsafe_target_feature") ||
      is_path_eq(a.path, "tfwrap::unsafe_target_feature"))
    return Macro::TargetFeature;
  if (is_path_eq(a.path, "unsafe_target_feature_specialize") ||
      is_path_eq(a.path, "tfwrap::unsafe_target_feature_specialize"))
    return Macro::Specialize;
  return Macro::None;
}

// The item with `attrs` in place of its attributes: a copy of its node, in the arena.
Item with_attrs(const Item& item, List<Attribute> attrs, Arena& arena) {
  auto copy = [&](const auto* node) {
    auto n = *node;
    n.attrs = attrs;
    return arena.make(n);
  };
  Item out;
  if (item.fn)
    out.fn = copy(item.fn);
  else if (item.impl)
    out.impl = copy(item.impl);
  else if (item.mod)
    out.mod = copy(item.mod);
  else
    out.other = copy(item.other);
  return out;
}

// The trees of a file or module body with each module's body `{ … }` left
// out (an empty group with its spans in its place): the tool parses only the
// items it walks into, and a module that a macro takes is handed over as
// written, not parsed here first (it was, once, beside the macro's own
// parse: as much memory again for a large module).
class Skeleton {
 public:
  explicit Skeleton(const TokenStream& ts) {
    tokens.reserve(ts.size());
    for (size_t i = 0; i < ts.size(); ++i) {
      const Group* g = ts[i].group();
      if (g && g->delimiter() == Delimiter::Brace && i >= 2 && ts[i - 1].is_ident() &&
          ts[i - 2].is_ident("mod")) {
        bodies_.push_back(g);
        tokens.push_back(
            Group(Delimiter::Brace, TokenStream(), g->span(), g->span_open(), g->span_close()));
      } else {
        tokens.push_back(ts[i]);
      }
    }
  }

  TokenStream tokens;

  // The module body that `stub` stands for (the lexer's spans are unique).
  const Group& body(const Group& stub) const {
    for (const Group* g : bodies_)
      if (g->span() == stub.span()) return *g;
    return stub;
  }
  // `printed` with its last tree, the stub of `m`'s body, as written.
  TokenStream restored(const ItemMod& m, const TokenStream& printed) const {
    if (!m.brace || printed.empty() || !printed[printed.size() - 1].group()) return printed;
    TokenStream out;
    out.reserve(printed.size());
    out.append(printed.begin(), printed.end() - 1);
    out.push_back(body(*m.brace));
    return out;
  }

 private:
  std::vector<const Group*> bodies_;
};

Result<void> expand_items(const Skeleton& sk, List<Item> items, Arena& arena, TokenStream& out);

// Every compile error in the output, at any depth.
void collect_errors(const TokenStream& ts, std::vector<Diagnostic>& out) {
  for (size_t i = 0; i < ts.size(); ++i) {
    if (std::optional<CompileError> e = compile_error_at(ts, i)) {
      out.push_back({std::move(e->message), e->span});
      i += 7;
      continue;
    }
    if (auto* g = ts[i].group()) collect_errors(g->stream(), out);
  }
}

// Expands one item: the first tfwrap attribute on it takes the item (without
// that attribute) as input, as rustc hands it over.
Result<void> expand_item(const Skeleton& sk, const Item& item, Arena& arena, TokenStream& out) {
  List<Attribute> attrs = item.attrs();
  for (size_t i = 0; i < attrs.size(); ++i) {
    Macro m = macro_of(attrs[i]);
    if (m == Macro::None) continue;
    TokenStream args = attrs[i].list ? attrs[i].list->stream() : TokenStream();
    ListBuilder<Attribute> rest(arena);
    for (size_t j = 0; j < attrs.size(); ++j)
      if (j != i) rest.push_back(attrs[j]);
    TokenStream input = to_stream(with_attrs(item, rest.finish(), arena));
    const bool body = item.mod && item.mod->brace;
    if (body) input = sk.restored(*item.mod, input);
    TokenStream expanded = m == Macro::TargetFeature
                               ? unsafe_target_feature(args, input)
                               : unsafe_target_feature_specialize(args, input);
    std::vector<Diagnostic> errors;
    if (body) collect_errors(expanded, errors);
    if (!errors.empty()) {
      // Its body must parse, as in a file parsed whole. An output without
      // an error says the macro parsed it, as this would; otherwise parsed
      // here, after the macro rather than before it: a parse's freed nodes
      // left holes that the expansion's output did not fill, as much memory
      // again at the peak as the macro saved.
      Arena scratch;
      TFWRAP_TRY_VOID(parse_item(input, Span::call_site(), scratch));
    }
    out.append(expanded);
    return {};
  }
  if (const ItemMod* mod = item.mod; mod && mod->brace) {
    // Rewrite the items of an inline module, then print it around them.
    const Group& body = sk.body(*mod->brace);
    const Skeleton inner_sk(body.stream());
    TFWRAP_TRY(parsed, parse_file(inner_sk.tokens, body.span_close(), arena));
    TokenStream inner;
    TFWRAP_TRY_VOID(expand_items(inner_sk, parsed.items, arena, inner));
    ItemMod rewritten = *mod;
    rewritten.brace = &body;
    rewritten.inner_attrs = parsed.attrs;
    Item expanded;
    ItemOther contents;  // verbatim: the expanded items as tokens
    contents.rest = arena.keep(std::move(inner));
    expanded.other = arena.make(contents);
    rewritten.items = arena.list(&expanded, 1);
    to_tokens(rewritten, out);
    return {};
  }
  to_tokens(item, out);
  return {};
}

Result<void> expand_items(const Skeleton& sk, List<Item> items, Arena& arena, TokenStream& out) {
  for (const Item& item : items) TFWRAP_TRY_VOID(expand_item(sk, item, arena, out));
  return {};
}

}  // namespace

Expansion expand_file(const TokenStream& file) {
  Expansion result;
  Arena arena;
  const Skeleton sk(file);
  auto parsed = parse_file(sk.tokens, Span::call_site(), arena);
  Result<void> done = parsed.ok() ? [&]() -> Result<void> {
    const File& f = parsed.value();
    for (const auto& a : f.attrs) to_tokens(a, result.tokens);
    return expand_items(sk, f.items, arena, result.tokens);
  }()
      : Result<void>(parsed.error());
  if (!done.ok()) {
    // A file that does not parse gives its first error and nothing else:
    // parsed whole, which finds the first one in the order of the text.
    result.tokens = TokenStream();
    Arena whole;
    auto again = parse_file(file, Span::call_site(), whole);
    const Error& e = again.ok() ? done.error() : again.error();
    result.diagnostics.push_back({e.message, e.start});
    return result;
  }
  collect_errors(result.tokens, result.diagnostics);
  return result;
}

namespace {

class Formatter {
 public:
  std::string text;
  // Where the text goes as it grows, when not kept whole.
  FILE* sink = nullptr;
  char last = 0;

  // The text so far to `sink`: a large file is never held as one string.
  void flush() {
    if (!sink || text.empty()) return;
    std::fwrite(text.data(), 1, text.size(), sink);
    last = text.back();
    text.clear();
  }

  void stream(const TokenStream& ts) {
    const TokenTree* prev = nullptr;
    bool prev_joint = false;
    for (size_t i = 0; i < ts.size(); ++i) {
      const TokenTree& tt = ts[i];
      if (!at_line_start_ && !prev_joint && prev && space_between(ts, i)) text += ' ';
      prev_joint = false;
      if (auto* g = tt.group()) {
        group(*g);
        // `#[…]` attributes stand on their own line.
        if (g->delimiter() == Delimiter::Bracket && i > 0 &&
            (ts[i - 1].is_punct('#') ||
             (i > 1 && ts[i - 1].is_punct('!') && ts[i - 2].is_punct('#'))))
          newline();
      } else if (auto* p = tt.punct()) {
        put(std::string(1, p->ch()));
        prev_joint = p->spacing() == Spacing::Joint || p->ch() == '\'';
        if (p->ch() == ';') newline();
      } else if (auto* id = tt.ident()) {
        put(id->text());
      } else {
        put(tt.literal()->text());
      }
      prev = &tt;
    }
  }

 private:
  bool at_line_start_ = true;
  int indent_ = 0;

  static bool tight_punct(const TokenTree& t) {
    return t.is_punct(',') || t.is_punct(';') || t.is_punct('.') || t.is_punct(':');
  }
  // Readable spacing; any choice here is valid Rust, since only joint
  // punctuation must stay together (and does, through `prev_joint`).
  static bool space_between(const TokenStream& ts, size_t i) {
    const TokenTree& a = ts[i - 1];
    const TokenTree& b = ts[i];
    // The end of a two-character operator: `::x` stays tight, `-> T` is spaced.
    if (i >= 2 && ts[i - 2].punct() && ts[i - 2].punct()->spacing() == Spacing::Joint) {
      char first = ts[i - 2].punct()->ch();
      if (first == ':' && a.is_punct(':')) return false;
      if (first == '-' && a.is_punct('>')) return true;
    }
    // `x: ::core::…`: a lone `:` before `::` would read as `::` `:`.
    if (a.is_punct(':') && b.is_punct(':')) return true;
    if (tight_punct(b)) return false;
    if (b.is_punct('!') && a.is_ident()) return false;  // `m!`
    if (a.is_punct('.') || a.is_punct('#') || a.is_punct('&') || a.is_punct('<')) return false;
    if (a.is_punct('!') && b.is_group()) return false;  // `m!{…}`, `#![…]`
    if (b.is_punct('>') || b.is_punct('<')) return !(a.is_ident() || a.is_punct('>'));
    if (auto* g = b.group()) {
      if (g->delimiter() == Delimiter::Brace) return true;
      if (i >= 2 && ts[i - 2].is_punct('\'')) return true;           // `&'a [T]`
      return !(a.is_ident() || a.is_punct('>') || a.is_punct('!'));  // calls, indexing, generics
    }
    return true;
  }
  void put(const std::string& s) {
    if (at_line_start_) text.append(static_cast<size_t>(indent_) * 4, ' ');
    text += s;
    at_line_start_ = false;
  }
  void newline() {
    if (flat_) return;
    if (!at_line_start_) text += '\n';
    at_line_start_ = true;
    if (text.size() >= kFlushAt) flush();
  }
  static constexpr size_t kFlushAt = size_t(1) << 16;
  void group(const Group& g) {
    switch (g.delimiter()) {
      case Delimiter::Brace:
        put("{");
        if (g.stream().empty()) {
          put("}");
          newline();
          return;
        }
        newline();
        ++indent_;
        stream(g.stream());
        newline();
        --indent_;
        put("}");
        newline();
        return;
      case Delimiter::Parenthesis:
        put("(");
        inline_stream(g.stream());
        put(")");
        return;
      case Delimiter::Bracket:
        put("[");
        inline_stream(g.stream());
        put("]");
        return;
      case Delimiter::None: stream(g.stream()); return;
    }
  }
  // Parentheses and brackets stay on one line.
  void inline_stream(const TokenStream& ts) {
    Formatter inner;
    inner.at_line_start_ = false;
    inner.flat_ = true;
    inner.stream(ts);
    text += inner.text;
  }
  bool flat_ = false;
};

}  // namespace

std::string format_source(const TokenStream& tokens) {
  Formatter f;
  f.stream(tokens);
  if (!f.text.empty() && f.text.back() != '\n') f.text += '\n';
  return f.text;
}

void format_source(const TokenStream& tokens, FILE* out) {
  Formatter f;
  f.sink = out;
  f.stream(tokens);
  const char last = f.text.empty() ? f.last : f.text.back();
  if (last != 0 && last != '\n') f.text += '\n';
  f.flush();
}

std::string render_diagnostic(const Diagnostic& d, const SourceMap& map) {
  std::string out = "error: " + d.message + "\n";
  if (d.span.is_call_site()) return out;
  LineCol lc = map.start(d.span);
  std::string line_no = std::to_string(lc.line);
  std::string pad(line_no.size(), ' ');
  out += pad + "--> " + map.file_name(d.span) + ":" + line_no + ":" +
         std::to_string(lc.column + 1) + "\n";
  std::string_view line = map.line_text(map.file_of(d.span), lc.line);
  out += pad + " |\n";
  out += line_no + " | " + std::string(line) + "\n";
  // The caret under the span's first character (columns count code points).
  std::string lead;
  uint32_t col = 0;
  for (size_t i = 0; i < line.size() && col < lc.column; ++i) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if ((c & 0xC0) == 0x80) continue;
    lead += line[i] == '\t' ? '\t' : ' ';
    ++col;
  }
  uint32_t width = 1;
  LineCol end = map.end(d.span);
  if (end.line == lc.line && end.column > lc.column) width = end.column - lc.column;
  out += pad + " | " + lead + std::string(width, '^') + "\n\n";
  return out;
}

}  // namespace tfwrap::tools
