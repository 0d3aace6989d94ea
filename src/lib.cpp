// The two macro entries (argument and item parses, then dispatch) and the
// conversion of an error into `::core::compile_error!{"…"}` tokens.
#include "src/lib.h"

#include "src/dispatch.h"
#include "src/specialize.h"
#include "syntax/parse.h"

namespace tfwrap {

using syntax::Delimiter;
using syntax::Error;
using syntax::Group;
using syntax::Ident;
using syntax::Literal;
using syntax::Punct;
using syntax::Spacing;
using syntax::Span;
using syntax::TokenStream;

TokenStream unsafe_target_feature(const TokenStream& attr, const TokenStream& item) {
  // The argument is parsed first so that a bad argument is the one error
  // reported, whatever the item looks like.
  auto feature = syntax::parse_string_literal_arg(attr, Span::call_site());
  if (!feature) return to_compile_error(feature.error());
  // Owns the item's syntax tree until the output is built.
  syntax::Arena arena;
  auto parsed = syntax::parse_item(item, Span::call_site(), arena);
  if (!parsed) return to_compile_error(parsed.error());
  return process_item(feature.value(), parsed.value(), /*strict=*/true);
}

TokenStream unsafe_target_feature_specialize(const TokenStream& attr, const TokenStream& item) {
  return specialize(attr, item);
}

void append_compile_error(const Error& err, TokenStream& out) {
  // Built token by token rather than through Quote: the path carries the
  // start span and the braces the end span, so rustc underlines the range.
  // The path resolves as in this crate's edition: in a 2015 crate `::core`
  // would name a module of the crate root.
  const Span at = Span::mixed_site(err.start);
  out.push_back(Punct(':', Spacing::Joint, at));
  out.push_back(Punct(':', Spacing::Alone, at));
  out.push_back(Ident("core", at));
  out.push_back(Punct(':', Spacing::Joint, at));
  out.push_back(Punct(':', Spacing::Alone, at));
  out.push_back(Ident("compile_error", at));
  out.push_back(Punct('!', Spacing::Alone, at));
  TokenStream message;
  message.push_back(Literal::string(err.message, err.end));
  out.push_back(Group(Delimiter::Brace, std::move(message), err.end));
}

TokenStream to_compile_error(const Error& err) {
  TokenStream out;
  append_compile_error(err, out);
  return out;
}

std::optional<CompileError> compile_error_at(const TokenStream& ts, size_t i) {
  if (ts.size() < i + 8) return std::nullopt;
  auto is_op = [&](size_t k, char ch, Spacing spacing) {
    const Punct* p = ts[k].punct();
    return p && p->ch == ch && p->spacing == spacing;
  };
  if (!is_op(i, ':', Spacing::Joint) || !is_op(i + 1, ':', Spacing::Alone) ||
      !ts[i + 2].is_ident("core") || !is_op(i + 3, ':', Spacing::Joint) ||
      !is_op(i + 4, ':', Spacing::Alone) || !ts[i + 5].is_ident("compile_error") ||
      !ts[i + 6].is_punct('!'))
    return std::nullopt;
  const Group* g = ts[i + 7].group();
  if (!g || g->delimiter != Delimiter::Brace || g->stream.size() != 1) return std::nullopt;
  const Literal* lit = g->stream[0].literal();
  if (!lit) return std::nullopt;
  return CompileError{lit->string_value().value_or(lit->text), ts[i].span()};
}

}  // namespace tfwrap
