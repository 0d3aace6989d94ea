// The pieces of a safe wrapper that the free-function, method and
// dispatcher expansions share.
#include "src/wrapper.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/refusals.h"
#include "syntax/arena.h"
#include "syntax/print.h"

namespace tfwrap {

using syntax::Ident;
using syntax::Literal;
using syntax::Quote;
using syntax::Span;
using syntax::TokenStream;

TokenStream plain_param(const syntax::PatType& p, const Ident& name) {
  syntax::PatIdent ident;
  ident.ident = &name;
  syntax::PatType plain;
  plain.pat.ident = &ident;
  plain.colon = p.colon;
  plain.ty = p.ty;
  return syntax::to_stream(plain);
}

std::string_view numbered_text(char (&buf)[64], std::string_view prefix, size_t n,
                               std::string_view suffix) {
  size_t len = prefix.copy(buf, 20);
  char digits[20];
  size_t d = 0;
  do {
    digits[d++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (d > 0) buf[len++] = digits[--d];
  len += suffix.copy(buf + len, 20);
  return std::string_view(buf, len);
}

Ident wildcard_param_name(size_t index, Span at) {
  char buf[64];
  return Ident(numbered_text(buf, "__arg_", index, "__"), at);
}

void emit_inline_always(Quote& q) {
  q.attr("inline", [](Quote& p) { p.ident("always"); });
}

void emit_target_feature(Quote& q, const Literal& feature) {
  if (auto spaced = spaced_feature_list(feature)) {
    append_compile_error(*spaced, q.out());
    return;
  }
  q.recurring_attr("target_feature", [&](Quote& p) { p.assign("enable", feature); });
}

void emit_inner_attrs(Quote& q, const Routing& routing) {
  for (const TokenStream& a : routing.inner_attrs) q.append(a);
}

// Made at its size, the entries copied in (a list that shared its first
// entry grew when the first comma came): a wrapper writes two such lists
// for each function, which a large module holds all at once.
void emit_list(Quote& q, const std::vector<TokenStream>& entries) {
  size_t n = entries.empty() ? 0 : entries.size() - 1;
  for (const TokenStream& e : entries) n += e.size();
  TokenStream inner;
  if (n > 0) inner.reserve(n);
  Quote p(inner, q.span());
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) p.punct(',');
    p.append(syntax::Tokens(entries[i]));
  }
  q.out().push_group(syntax::Delimiter::Parenthesis, std::move(inner), q.span());
}

void emit_call_args(Quote& q, const std::vector<Ident>& args) {
  TokenStream inner;
  Quote p(inner, q.span());
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) p.punct(',');
    p.append(args[i]);
  }
  q.out().push_group(syntax::Delimiter::Parenthesis, std::move(inner), q.span());
}

void emit_allow(Quote& q, std::initializer_list<const char*> lints) {
  q.attr("allow", [&](Quote& p) {
    bool first = true;
    for (const char* l : lints) {
      if (!first) p.punct(',');
      first = false;
      p.ident(l);
    }
  });
}

// Name for generated items: `r#match` gives `match`, so that `_impl_match`
// is a valid identifier.
Ident generated_name(const char* prefix, const Ident& name, const char* suffix) {
  std::string text = prefix;
  text += name.unraw();
  text += suffix;
  return Ident(text, name.span());
}

SignatureParts signature_parts(const syntax::Signature& sig) {
  SignatureParts s;
  syntax::header_generics(sig.generics, s.header_generics);
  syntax::turbofish_without_lifetimes(sig.generics, s.turbofish);
  if (sig.output) syntax::to_tokens(*sig.output, s.output);
  syntax::where_clause(sig.generics, s.where_clause);
  return s;
}

const syntax::Receiver* receiver_of(const syntax::Signature& sig) {
  if (sig.inputs.empty()) return nullptr;
  return sig.inputs.front().receiver;
}

}  // namespace tfwrap
