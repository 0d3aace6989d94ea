// tfwrap-expand's expansion mode: finds the attribute uses, runs the same C++
// entries as the bridge, collects the errors, and lays the result out as text.
#include "tools/expansion.h"

#include <optional>

#include "src/dispatch.h"
#include "src/lib.h"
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

std::vector<Attribute>* attrs_of(Item& item) {
  return std::visit([](auto& i) { return &i.attrs; }, item.v);
}

void expand_items(std::vector<Item>& items, TokenStream& out);

// Expands one item: the first tfwrap attribute on it takes the item (without
// that attribute) as input, as rustc hands it over.
void expand_item(Item item, TokenStream& out) {
  auto& attrs = *attrs_of(item);
  for (size_t i = 0; i < attrs.size(); ++i) {
    Macro m = macro_of(attrs[i]);
    if (m == Macro::None) continue;
    TokenStream args = attrs[i].list ? attrs[i].list->stream : TokenStream();
    attrs.erase(attrs.begin() + static_cast<long>(i));
    TokenStream input = to_stream(item);
    out.append(m == Macro::TargetFeature ? unsafe_target_feature(args, input)
                                         : unsafe_target_feature_specialize(args, input));
    return;
  }
  if (auto* mod = std::get_if<ItemMod>(&item.v); mod && mod->brace) {
    // Rewrite the items of an inline module in place, then print it around them.
    TokenStream inner;
    expand_items(mod->items, inner);
    mod->items.clear();
    mod->items.push_back(Item{ItemOther{ItemKind::Verbatim, {}, std::move(inner)}});
  }
  to_tokens(item, out);
}

void expand_items(std::vector<Item>& items, TokenStream& out) {
  for (auto& item : items) expand_item(std::move(item), out);
}

// `:: core :: compile_error ! { "message" }` anywhere in the output.
void collect_errors(const TokenStream& ts, std::vector<Diagnostic>& out) {
  for (size_t i = 0; i < ts.size(); ++i) {
    if (i + 7 < ts.size() && ts[i].is_punct(':') && ts[i + 2].is_ident("core") &&
        ts[i + 5].is_ident("compile_error") && ts[i + 6].is_punct('!')) {
      if (auto* g = ts[i + 7].group(); g && g->stream.size() == 1 && g->stream[0].is_literal()) {
        auto msg = g->stream[0].literal()->string_value();
        out.push_back({msg.value_or(g->stream[0].literal()->text), ts[i].span()});
        i += 7;
        continue;
      }
    }
    if (auto* g = ts[i].group()) collect_errors(g->stream, out);
  }
}

}  // namespace

Expansion expand_file(const TokenStream& file) {
  Expansion result;
  auto parsed = parse_file(file, Span::call_site());
  if (!parsed.ok()) {
    result.diagnostics.push_back({parsed.error().message, parsed.error().start});
    return result;
  }
  File f = std::move(parsed).value();
  for (const auto& a : f.attrs) to_tokens(a, result.tokens);
  expand_items(f.items, result.tokens);
  collect_errors(result.tokens, result.diagnostics);
  return result;
}

namespace {

class Formatter {
 public:
  std::string text;

  void stream(const TokenStream& ts, int depth) {
    bool joint_before = false;
    for (size_t i = 0; i < ts.size(); ++i) {
      const TokenTree& tt = ts[i];
      if (!at_line_start_ && !joint_before && needs_space(tt)) text += ' ';
      joint_before = false;
      if (auto* g = tt.group()) {
        group(*g, depth);
      } else if (auto* p = tt.punct()) {
        put(std::string(1, p->ch), depth);
        joint_before = p->spacing == Spacing::Joint || p->ch == '\'';
        if (p->ch == ';' && depth >= 0) newline();
        // `#[…]` outer attributes stand on their own line.
      } else if (auto* id = tt.ident()) {
        put(id->text, depth);
      } else {
        put(tt.literal()->text, depth);
      }
      if (tt.group() && tt.group()->delimiter == Delimiter::Bracket && i > 0 &&
          (ts[i - 1].is_punct('#') || (i > 1 && ts[i - 1].is_punct('!') && ts[i - 2].is_punct('#'))) &&
          depth >= 0)
        newline();
    }
  }

 private:
  bool at_line_start_ = true;
  int indent_ = 0;

  static bool needs_space(const TokenTree& tt) {
    if (auto* p = tt.punct()) return p->ch != ',' && p->ch != ';' && p->ch != '.';
    return true;
  }
  void put(const std::string& s, int) {
    if (at_line_start_) text.append(static_cast<size_t>(indent_) * 4, ' ');
    text += s;
    at_line_start_ = false;
  }
  void newline() {
    if (!at_line_start_) text += '\n';
    at_line_start_ = true;
  }
  void group(const Group& g, int depth) {
    switch (g.delimiter) {
      case Delimiter::Brace:
        put("{", depth);
        if (g.stream.empty()) {
          put("}", depth);
          newline();
          return;
        }
        newline();
        ++indent_;
        stream(g.stream, depth + 1);
        newline();
        --indent_;
        put("}", depth);
        newline();
        return;
      case Delimiter::Parenthesis:
        put("(", depth);
        inline_stream(g.stream);
        put(")", depth);
        return;
      case Delimiter::Bracket:
        put("[", depth);
        inline_stream(g.stream);
        put("]", depth);
        return;
      case Delimiter::None:
        stream(g.stream, depth);
        return;
    }
  }
  // Parentheses and brackets stay on one line.
  void inline_stream(const TokenStream& ts) {
    std::string s = ts.to_string();
    put(s, -1);
  }
};

}  // namespace

std::string format_source(const TokenStream& tokens) {
  Formatter f;
  f.stream(tokens, 0);
  if (!f.text.empty() && f.text.back() != '\n') f.text += '\n';
  return f.text;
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
  out += pad + " | " + lead + std::string(width, '^') + "\n";
  return out;
}

}  // namespace tfwrap::tools
