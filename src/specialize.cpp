// `unsafe_target_feature_specialize`: its argument grammar (string literals,
// `conditional("features", cfg)` and `dispatch(…)`), one renamed, selected
// and rewritten copy of the module per feature set, and on request the
// module that dispatches between them.
#include "src/specialize.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/container.h"
#include "src/lib.h"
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
  return id && id->text == "conditional";
}

Result<kw::conditional> kw::conditional::parse(ParseStream& input) {
  if (!peek(input)) return input.error("expected `conditional`");
  return kw::conditional{input.next_ident().span};
}

bool kw::dispatch::peek(const ParseStream& input) {
  const syntax::Ident* id = input.peek_ident();
  return id && id->text == "dispatch";
}

Result<kw::dispatch> kw::dispatch::parse(ParseStream& input) {
  if (!peek(input)) return input.error("expected `dispatch`");
  return kw::dispatch{input.next_ident().span};
}

const Literal& SpecializeArg::lit() const {
  if (const auto* p = std::get_if<Plain>(&v)) return p->lit;
  return std::get<Conditional>(v).lit;
}

const TokenStream* SpecializeArg::condition() const {
  if (const auto* c = std::get_if<Conditional>(&v)) return &c->condition;
  return nullptr;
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
      row[j] = std::min(
          {row[j] + 1, row[j - 1] + 1, diagonal + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1)});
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
      message += std::string("; did you mean `") + keyword + "`?";
      break;
    }
  }
  return Error(std::move(message), id.span);
}

// `conditional("avx512f")`: the usual message at the closing parenthesis,
// then the form with a condition.
Error missing_condition(Error err, const Literal& lit) {
  err.message += "\n`conditional` needs a condition after the feature string: `conditional(" +
                 lit.text + ", feature = \"…\")`, which keeps the copy where it holds";
  return err;
}

// `mod k;`: rustc hands an attribute macro a module's items only when they
// are written between its braces, and would report the copies' files as
// missing. One error, with the layout that works.
Error file_module(const syntax::ItemMod& module) {
  const std::string name(module.ident->unraw());
  return Error(
      "#[unsafe_target_feature_specialize(...)] needs the module's items in braces, and `mod " +
          name + ";` takes them from a file\nkeep `mod " + name +
          ";` as a plain module and write the copied module inside `" + name +
          ".rs`: `#[tfwrap::unsafe_target_feature_specialize(\"sse2\", \"avx2,fma\")] pub mod simd "
          "{ … }`",
      syntax::node_span(module), module.semi ? module.semi->span : module.ident->span);
}

// The contents of `conditional(…)`: a literal, a comma, then the condition.
Result<Conditional> parse_conditional(ParseStream& input) {
  TFWRAP_TRY(lit, input.parse_lit_str());
  auto comma = input.parse_punct(',');
  if (!comma) return input.is_empty() ? missing_condition(comma.error(), lit) : comma.error();
  return Conditional{std::move(lit), input.rest()};
}

Result<SpecializeArg> parse_specialize_arg(ParseStream& input) {
  if (kw::conditional::peek(input)) {
    TFWRAP_TRY_VOID(kw::conditional::parse(input));
    syntax::Group group;
    TFWRAP_TRY(contents, input.parse_parenthesized(&group));
    ParseStream inner(contents, group.span_close);
    TFWRAP_TRY(cond, parse_conditional(inner));
    return SpecializeArg{std::move(cond)};
  }
  if (const syntax::Ident* id = input.peek_ident()) return unknown_argument(*id);
  TFWRAP_TRY(lit, input.parse_lit_str());
  return SpecializeArg{SpecializeArg::Plain{std::move(lit)}};
}

// The contents of `dispatch(…)`: `static` and function names, in any order.
Result<bool> parse_dispatch_list(ParseStream& input, Dispatch& out) {
  do {
    if (!input.peek_ident()) return input.error("expected `static` or a function name");
    syntax::Ident id = input.next_ident();
    if (id.text == "static") {
      if (out.compile_time) return Error("`static` is given twice", id.span);
      out.compile_time = true;
    } else {
      for (const syntax::Ident& earlier : out.names)
        if (earlier.unraw() == id.unraw())
          return Error("`" + std::string(id.unraw()) + "` is named twice", id.span);
      out.names.push_back(std::move(id));
    }
    if (input.is_empty()) break;
    TFWRAP_TRY_VOID(input.parse_punct(','));
  } while (!input.is_empty());
  return true;
}

// `dispatch`, optionally followed by its parenthesised list.
Result<Dispatch> parse_dispatch(ParseStream& input) {
  TFWRAP_TRY(kw, kw::dispatch::parse(input));
  Dispatch out;
  out.span = kw.span;
  if (input.peek_group(syntax::Delimiter::Parenthesis)) {
    syntax::Group group;
    TFWRAP_TRY(contents, input.parse_parenthesized(&group));
    ParseStream inner(contents, group.span_close);
    TFWRAP_TRY_VOID(parse_dispatch_list(inner, out));
  }
  return out;
}

}  // namespace

Result<SpecializeArgs> parse_specialize_args(const TokenStream& tokens, Span scope) {
  ParseStream input(tokens, scope);
  SpecializeArgs out;
  while (!input.is_empty()) {
    if (kw::dispatch::peek(input)) {
      if (out.dispatch) return input.error("`dispatch` is given twice");
      TFWRAP_TRY(dispatch, parse_dispatch(input));
      out.dispatch = std::move(dispatch);
    } else {
      TFWRAP_TRY(arg, parse_specialize_arg(input));
      out.args.push_back(std::move(arg));
    }
    if (input.is_empty()) break;
    TFWRAP_TRY_VOID(input.parse_punct(','));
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
      return Error("feature `" + piece + "` gives the module name `" + name +
                       "`, which is not a valid identifier",
                   lit.span);
  }
  return syntax::Ident(std::move(name), module_name.span);
}

// `#[cfg(condition)]`: delimiters at the call site, `cfg` at the feature
// literal, the condition tokens as written. Its tokens and path live in the
// arena, as long as the copy that it marks.
syntax::Attribute cfg_attribute(syntax::Arena& arena, const Literal& lit,
                                const TokenStream& condition) {
  syntax::Attribute a;
  a.pound = arena.punct(syntax::Punct('#', syntax::Spacing::Alone, Span::call_site()));
  a.style = syntax::AttrStyle::Outer;
  const syntax::Ident* cfg = arena.ident(syntax::Ident("cfg", lit.span));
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
  std::vector<DispatchCopy> dispatched;
  std::vector<MarkedCopy> copy_features;
  for (const SpecializeArg& arg : args->args) {
    const Literal& lit = arg.lit();
    std::optional<std::string> value = lit.string_value();
    if (!value) {
      out.append(to_compile_error(Error("expected string literal", lit.span)));
      continue;
    }
    std::vector<std::string> features = feature_list(*value);
    auto name = specialized_name(*module->ident, features, lit);
    if (!name.ok()) {
      out.append(to_compile_error(name.error()));
      continue;
    }
    if (args->dispatch)
      dispatched.push_back(DispatchCopy{name.value(), features, lit.span, arg.condition()});
    syntax::ItemMod copy = module.value();
    copy.ident = arena.ident(std::move(name).value());
    if (const TokenStream* condition = arg.condition()) {
      syntax::ListBuilder<syntax::Attribute> attrs(arena);
      for (const syntax::Attribute& a : copy.attrs) attrs.push_back(a);
      attrs.push_back(cfg_attribute(arena, lit, *condition));
      copy.attrs = attrs.finish();
    }
    copy_features.push_back(MarkedCopy{copy.ident->text, features});
    out.append(process_mod(lit, copy, std::move(features)));
  }
  out.append(unmatched_mark_warnings(module.value(), copy_features));
  if (args->dispatch) out.append(dispatcher_module(*args->dispatch, module.value(), dispatched));
  return out;
}

}  // namespace tfwrap
