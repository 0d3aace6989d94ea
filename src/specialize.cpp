// `unsafe_target_feature_specialize`: its argument grammar (string literals,
// `conditional("features", cfg)` and `dispatch(…)`), one renamed, selected
// and rewritten copy of the module per feature set, and on request the
// module that dispatches between them.
#include "src/specialize.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/dispatch_emit.h"
#include "src/levels.h"
#include "src/refusals.h"
#include "src/rewrite_items.h"
#include "src/rust_version.h"
#include "syntax/arena.h"
#include "syntax/print.h"
#include "syntax/unicode.h"

namespace tfwrap {

using syntax::Error;
using syntax::Literal;
using syntax::ParseStream;
using syntax::Result;
using syntax::Span;
using syntax::TokenStream;

bool kw::conditional::peek(const ParseStream& input) {
  const syntax::Ident* id = input.peek_ident();
  // Raw `r#conditional` keeps its `r#` in the text, so it never matches.
  return id && id->text() == "conditional";
}

Result<kw::conditional> kw::conditional::parse(ParseStream& input) {
  if (!peek(input)) return input.error("expected `conditional`");
  return kw::conditional{input.eat_ident()->span()};
}

bool kw::dispatch::peek(const ParseStream& input) {
  const syntax::Ident* id = input.peek_ident();
  return id && id->text() == "dispatch";
}

Result<kw::dispatch> kw::dispatch::parse(ParseStream& input) {
  if (!peek(input)) return input.error("expected `dispatch`");
  return kw::dispatch{input.eat_ident()->span()};
}

namespace {

// Edits (insertions, deletions, substitutions, case ignored) from `a` to `b`.
size_t edit_distance(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      size_t best = diagonal + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1);
      if (above + 1 < best) best = above + 1;
      if (row[j - 1] + 1 < best) best = row[j - 1] + 1;
      row[j] = best;
      diagonal = above;
    }
  }
  return row[b.size()];
}

// An identifier where an argument stands: the usual message, then what an
// argument may be and the keyword the identifier is nearest to.
Error unknown_argument(const syntax::Ident& id) {
  std::string message =
      "expected string literal\nan argument is a feature string (\"avx2,fma\"), "
      "`conditional(\"feature\", cfg)` or `dispatch`";
  const std::string_view text = id.unraw();
  // Short names are too far from anything for a guess to help.
  for (const char* keyword : {"dispatch", "conditional"}) {
    if (text != keyword && text.size() > 3 && edit_distance(text, keyword) <= 2) {
      message += concat({"; did you mean `", keyword, "`?"});
      break;
    }
  }
  return Error(std::move(message), id.span());
}

// `conditional("avx512f")`: the usual message at the closing parenthesis,
// then the form with a condition.
Error missing_condition(Error err, const Literal& lit) {
  err.message +=
      concat({"\n`conditional` needs a condition after the feature string: `conditional(",
              lit.text(), ", feature = \"…\")`, which keeps the copy where it holds"});
  return err;
}

// `mod k;`: rustc hands an attribute macro a module's items only when they
// are written between its braces, and would report the copies' files as
// missing. One error, with the layout that works.
Error file_module(const syntax::ItemMod& module) {
  const std::string_view name = module.ident->unraw();
  return Error(
      concat(
          {"#[unsafe_target_feature_specialize(...)] needs the module's items in braces, and `mod ",
           name, ";` takes them from a file\nkeep `mod ", name,
           ";` as a plain module and write the copied module inside `", name,
           ".rs`: `#[tfwrap::unsafe_target_feature_specialize(\"sse2\", \"avx2,fma\")] pub mod "
           "simd { … }`"}),
      syntax::node_span(module), module.semi ? module.semi->span() : module.ident->span());
}

bool peek_as(const ParseStream& input) {
  const syntax::Ident* id = input.peek_ident();
  return id && id->text() == "as";
}

// A feature literal into `arg`, and `as NAME` after it when it is there.
Result<void> parse_named_literal(ParseStream& input, SpecializeArg& arg) {
  TFWRAP_TRY(lit, input.expect_lit_str());
  arg.literal = std::move(lit);
  if (!peek_as(input)) return {};
  input.eat_ident();
  const syntax::Ident* name = input.eat_ident();
  if (!name) return input.error("expected identifier");
  arg.name = *name;
  return {};
}

// The contents of `conditional(…)`: a literal and its name, a comma, then
// the condition.
Result<void> parse_conditional(ParseStream& input, SpecializeArg& arg) {
  TFWRAP_TRY_VOID(parse_named_literal(input, arg));
  auto comma = input.expect_punct(',');
  if (!comma)
    return input.is_empty() ? missing_condition(comma.error(), arg.literal) : comma.error();
  arg.conditional = true;
  arg.cfg = input.rest();
  return {};
}

Result<void> parse_specialize_arg(ParseStream& input, SpecializeArg& arg) {
  if (kw::conditional::peek(input)) {
    TFWRAP_TRY_VOID(kw::conditional::parse(input));
    TFWRAP_TRY(inner, input.expect_group(syntax::Delimiter::Parenthesis));
    TFWRAP_TRY_VOID(parse_conditional(inner, arg));
    // The name belongs to the literal, inside the parentheses.
    if (peek_as(input))
      return input.error(
          "expected `,`\nname a conditional copy after its literal: "
          "`conditional(\"…\" as NAME, …)`");
    return {};
  }
  if (const syntax::Ident* id = input.peek_ident()) return unknown_argument(*id);
  return parse_named_literal(input, arg);
}

// The contents of `dispatch(…)`: `static` and function names, in any order.
Result<void> parse_dispatch_list(ParseStream& input, Dispatch& out) {
  do {
    const syntax::Ident* next = input.eat_ident();
    if (!next) return input.error("expected `static` or a function name");
    syntax::Ident id = *next;
    if (id.text() == "static") {
      if (out.compile_time) return Error("`static` is given twice", id.span());
      out.compile_time = true;
    } else {
      for (const syntax::Ident& earlier : out.names)
        if (earlier.unraw() == id.unraw())
          return Error(concat({"`", id.unraw(), "` is named twice"}), id.span());
      out.names.push_back(std::move(id));
    }
    if (input.is_empty()) break;
    TFWRAP_TRY_VOID(input.expect_punct(','));
  } while (!input.is_empty());
  return {};
}

// `dispatch`, optionally followed by its parenthesised list.
Result<void> parse_dispatch(ParseStream& input, Dispatch& out) {
  TFWRAP_TRY(kw, kw::dispatch::parse(input));
  out.span = kw.span;
  if (input.peek_group(syntax::Delimiter::Parenthesis)) {
    TFWRAP_TRY(inner, input.expect_group(syntax::Delimiter::Parenthesis));
    TFWRAP_TRY_VOID(parse_dispatch_list(inner, out));
  }
  return {};
}

}  // namespace

Result<SpecializeArgs> parse_specialize_args(const TokenStream& tokens, Span scope) {
  ParseStream input(tokens, scope);
  SpecializeArgs out;
  while (!input.is_empty()) {
    if (kw::dispatch::peek(input)) {
      if (out.dispatch) return input.error("`dispatch` is given twice");
      TFWRAP_TRY_VOID(parse_dispatch(input, out.dispatch.emplace()));
    } else {
      TFWRAP_TRY_VOID(parse_specialize_arg(input, out.args.emplace_back()));
    }
    if (input.is_empty()) break;
    TFWRAP_TRY_VOID(input.expect_punct(','));
  }
  return out;
}

namespace {

// The value split at every comma, spaces removed; empty pieces stay.
std::vector<std::string> feature_list(std::string_view value) {
  std::vector<std::string> pieces(1);
  for (char c : value) {
    if (c == ',')
      pieces.emplace_back();
    else if (c != ' ')
      pieces.back().push_back(c);
  }
  return pieces;
}

// Whether every character of `piece` may continue an identifier, as rustc's
// lexer has it: the piece follows `_` in the module's name.
bool is_ident_tail(std::string_view piece) {
  for (size_t i = 0; i < piece.size();) {
    size_t len;
    uint32_t c = syntax::decode_utf8(piece, i, len);
    if (len == 0 || !syntax::is_xid_continue(c)) return false;
    i += len;
  }
  return true;
}

// A name for `as` made of the pieces' identifier characters (`sse41` for
// `sse4.1`), or `NAME` when they make none.
std::string suggested_name(const std::vector<std::string>& pieces) {
  std::string name;
  for (const std::string& piece : pieces) {
    if (!name.empty() && name.back() != '_') name += '_';
    for (size_t i = 0; i < piece.size();) {
      size_t len;
      uint32_t c = syntax::decode_utf8(piece, i, len);
      if (len == 0) break;
      const bool starts =
          name.empty() ? syntax::is_xid_start(c) || c == '_' : syntax::is_xid_continue(c);
      if (starts) name.append(piece, i, len);
      i += len;
    }
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name.empty() ? "NAME" : name;
}

// The module's name for this feature list: a raw name drops its `r#`, since
// the suffix makes any keyword an ordinary identifier.
Result<syntax::Ident> specialized_name(const syntax::Ident& module_name,
                                       const std::vector<std::string>& pieces, const Literal& lit) {
  std::string name(module_name.unraw());
  for (const std::string& piece : pieces) {
    name += '_';
    name += piece;
  }
  for (const std::string& piece : pieces) {
    if (!is_ident_tail(piece))
      return Error(concat({"feature `", piece, "` gives the module name `", name,
                           "`, which is not a valid identifier\nname the copy with `as`: `",
                           lit.text(), " as ", suggested_name(pieces), "`"}),
                   lit.span());
  }
  return syntax::Ident(std::move(name), module_name.span());
}

// A literal's feature list with each level replaced by its features, and
// the pieces that name the copy, where a level is spelt as an identifier
// (`x86_64_v3`).
struct LevelExpansion {
  std::vector<std::string> features;
  std::vector<std::string> name_pieces;
  bool has_level = false;
};

Result<void> expand_levels(const std::vector<std::string>& pieces, const Literal& lit,
                           LevelExpansion& out) {
  for (const std::string& piece : pieces) {
    auto level = x86_level(piece, kRustMinor, lit.span(), out.features);
    if (!level.ok()) return level.error();
    if (!level.value()) {
      out.features.push_back(piece);
      out.name_pieces.push_back(piece);
      continue;
    }
    out.has_level = true;
    std::string& name = out.name_pieces.emplace_back(piece);
    for (char& c : name)
      if (c == '-') c = '_';
  }
  // A level overlaps its neighbours: each feature once, where it first stands.
  if (out.has_level) {
    std::vector<std::string> once;
    for (std::string& f : out.features) {
      bool seen = false;
      for (const std::string& earlier : once) seen = seen || earlier == f;
      if (!seen) once.push_back(std::move(f));
    }
    out.features = std::move(once);
  }
  return {};
}

// `"a,b,c"` at the literal's span: what a copy of levels enables.
Literal enable_literal(const std::vector<std::string>& features, Span span) {
  std::string value;
  for (const std::string& f : features) {
    if (!value.empty()) value += ',';
    value += f;
  }
  return Literal::string(value, span);
}

// The copy's name: `as NAME` gives `module_NAME`, else the features do.
Result<syntax::Ident> copy_name(const syntax::Ident& module_name, const SpecializeArg& arg,
                                const std::vector<std::string>& pieces, const Literal& lit) {
  if (!arg.name) return specialized_name(module_name, pieces, lit);
  return syntax::Ident(concat({module_name.unraw(), "_", arg.name->unraw()}), module_name.span());
}

// `#[cfg(condition)]`: delimiters at the call site, `cfg` at the feature
// literal, the condition tokens as written. Its tokens and path live in the
// arena, as long as the copy that it marks.
syntax::Attribute cfg_attribute(syntax::Arena& arena, const Literal& lit,
                                const TokenStream& condition) {
  syntax::Attribute a;
  a.pound = arena.punct(syntax::Punct('#', syntax::Spacing::Alone, Span::call_site()));
  a.style = syntax::AttrStyle::Outer;
  const syntax::Ident* cfg = arena.ident(syntax::Ident("cfg", lit.span()));
  const syntax::PathSegment segment{cfg, syntax::PathArgsKind::None, {}};
  a.path.segments = arena.list(&segment, 1);
  a.kind = syntax::MetaKind::List;
  a.list = arena.group(syntax::Group(syntax::Delimiter::Parenthesis, condition, Span::call_site()));
  TokenStream inside;
  inside.push_back(*cfg);
  inside.push_back(*a.list);
  a.bracket =
      arena.group(syntax::Group(syntax::Delimiter::Bracket, std::move(inside), Span::call_site()));
  return a;
}

}  // namespace

TokenStream specialize(const TokenStream& attr, const TokenStream& item) {
  auto args = parse_specialize_args(attr, Span::call_site());
  if (!args.ok()) return to_compile_error(args.error());
  // Owns the module's syntax tree and what the copies add to it, until the
  // output is built.
  syntax::Arena arena;
  auto module = syntax::parse_item_mod(item, Span::call_site(), arena);
  if (!module.ok()) return to_compile_error(module.error());

  if (!module->brace) return to_compile_error(file_module(module.value()));
  if (args->dispatch && args->args.empty())
    return to_compile_error(
        Error("`dispatch` needs at least one feature set to choose from", args->dispatch->span));

  TokenStream out;
  // Each argument gives an error or a copy; the copies are rewritten once
  // the dispatching module is planned, since each of them then carries a table.
  struct Pending {
    TokenStream error;  // when not empty, it stands in place of the copy
    Literal lit;
    syntax::ItemMod copy;
    std::vector<std::string> features;
    const DispatchCopy* dispatched = nullptr;
  };
  std::vector<Pending> pending;
  std::vector<DispatchCopy> dispatched;
  dispatched.reserve(args->args.size());  // `Pending` points into it
  std::vector<MarkedCopy> copy_features;
  auto failed = [&](const Error& err) { pending.emplace_back().error = to_compile_error(err); };
  for (const SpecializeArg& arg : args->args) {
    const Literal& lit = arg.lit();
    std::optional<std::string> value = lit.string_value();
    if (!value) {
      failed(Error("expected string literal", lit.span()));
      continue;
    }
    LevelExpansion expanded;
    if (auto levels = expand_levels(feature_list(*value), lit, expanded); !levels.ok()) {
      failed(levels.error());
      continue;
    }
    auto name = copy_name(*module->ident, arg, expanded.name_pieces, lit);
    if (!name.ok()) {
      failed(name.error());
      continue;
    }
    std::vector<std::string> features = std::move(expanded.features);
    const DispatchCopy* copy_of = nullptr;
    if (args->dispatch)
      copy_of = &dispatched.emplace_back(
          DispatchCopy{name.value(), features, lit.span(), arg.condition()});
    syntax::ItemMod copy = module.value();
    copy.ident = arena.ident(std::move(name).value());
    if (const TokenStream* condition = arg.condition()) {
      syntax::ListBuilder<syntax::Attribute> attrs(arena);
      for (const syntax::Attribute& a : copy.attrs) attrs.push_back(a);
      attrs.push_back(cfg_attribute(arena, lit, *condition));
      copy.attrs = attrs.finish();
    }
    // A level reaches `#[target_feature(enable = …)]` as its features.
    Literal enabled = expanded.has_level ? enable_literal(features, lit.span()) : lit;
    copy_features.push_back(MarkedCopy{copy.ident->text(), features});
    Pending& p = pending.emplace_back();
    p.lit = std::move(enabled);
    p.copy = copy;
    p.features = std::move(features);
    p.dispatched = copy_of;
  }

  const DispatchPlan plan =
      args->dispatch ? plan_dispatch(*args->dispatch, module.value(), dispatched) : DispatchPlan();
  for (Pending& p : pending) {
    if (!p.error.empty()) {
      out.append(p.error);
      continue;
    }
    // The table's tokens, which its parsed item refers to while the copy is rewritten.
    TokenStream table;
    if (p.dispatched) table = copy_table(plan, *p.dispatched);
    if (!table.empty()) {
      auto item = syntax::parse_item(table, Span::call_site(), arena);
      if (!item.ok()) return to_compile_error(item.error());
      syntax::ListBuilder<syntax::Item> items(arena);
      for (const syntax::Item& i : p.copy.items) items.push_back(i);
      items.push_back(item.value());
      p.copy.items = items.finish();
    }
    out.append(process_mod(p.lit, p.copy, std::move(p.features)));
  }
  out.append(unmatched_mark_warnings(module.value(), copy_features));
  if (args->dispatch) out.append(dispatcher_module(plan));
  return out;
}

}  // namespace tfwrap
