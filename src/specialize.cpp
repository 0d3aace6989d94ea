// `unsafe_target_feature_specialize`: its argument grammar (string literals,
// `conditional("features", cfg)` and `dispatch(…)`), one renamed, selected
// and rewritten copy of the module per feature set, and on request the
// module that dispatches between them.
#include "src/specialize.h"

#include <string>
#include <string_view>
#include <utility>

#include "src/container.h"
#include "src/lib.h"
#include "syntax/print.h"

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

// The contents of `conditional(…)`: a literal, a comma, then the condition.
Result<Conditional> parse_conditional(ParseStream& input) {
  TFWRAP_TRY(lit, input.parse_lit_str());
  TFWRAP_TRY_VOID(input.parse_punct(','));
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

// Decodes one UTF-8 code point at `i`, advancing it; 0xFFFFFFFF when malformed.
uint32_t next_code_point(std::string_view s, size_t& i) {
  constexpr uint32_t kBad = 0xFFFFFFFF;
  unsigned char c = static_cast<unsigned char>(s[i++]);
  if (c < 0x80) return c;
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  if (extra < 0 || c >= 0xF8) return kBad;
  uint32_t cp = c & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    if (i >= s.size()) return kBad;
    unsigned char cc = static_cast<unsigned char>(s[i++]);
    if ((cc & 0xC0) != 0x80) return kBad;
    cp = (cp << 6) | (cc & 0x3F);
  }
  return cp;
}

// Whether `cp` may continue an identifier. ASCII follows XID exactly; beyond
// it only well-known letter blocks are accepted: rejecting a rare valid
// letter costs the user a clear error, accepting an invalid one would make
// the compiler refuse the identifier we hand it.
bool is_ident_continue(uint32_t cp) {
  if (cp < 0x80) {
    return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9') ||
           cp == '_';
  }
  struct Range {
    uint32_t lo, hi;
  };
  static constexpr Range kLetters[] = {
      {0x00C0, 0x00D6}, {0x00D8, 0x00F6}, {0x00F8, 0x024F},  // Latin-1 and Latin Extended
      {0x0386, 0x0386}, {0x0388, 0x038A}, {0x038C, 0x038C},  // Greek
      {0x038E, 0x03A1}, {0x03A3, 0x03F5}, {0x03F7, 0x03FF},
      {0x0400, 0x0481}, {0x048A, 0x052F},  // Cyrillic
      {0x3041, 0x3096}, {0x30A1, 0x30FA},  // Hiragana, Katakana
      {0x4E00, 0x9FFF},                    // CJK ideographs
      {0xAC00, 0xD7A3},                    // Hangul syllables
  };
  for (const Range& r : kLetters)
    if (cp >= r.lo && cp <= r.hi) return true;
  return false;
}

// Whether every character of `piece` may continue an identifier.
bool is_ident_tail(std::string_view piece) {
  size_t i = 0;
  while (i < piece.size())
    if (!is_ident_continue(next_code_point(piece, i))) return false;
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

  if (args->dispatch && args->args.empty())
    return to_compile_error(
        Error("`dispatch` needs at least one feature set to choose from", args->dispatch->span));

  TokenStream out;
  std::vector<DispatchCopy> dispatched;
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
    out.append(process_mod(lit, copy, std::move(features)));
  }
  if (args->dispatch) out.append(dispatcher_module(*args->dispatch, module.value(), dispatched));
  return out;
}

}  // namespace tfwrap
