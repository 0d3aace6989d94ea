// Printing syntax trees back to tokens. Every node prints exactly the tokens
// it was parsed from, each with its own span; containers print their parts in
// order, so a rewritten part (such as a module's item list) prints as rewritten.
#pragma once

#include "syntax/ast.h"
#include "syntax/tokens.h"

namespace tfwrap::syntax {

void to_tokens(const Attribute& a, TokenStream& out);
// Only the outer attributes of a list (`#[…]`), in order.
void outer_attrs_to_tokens(List<Attribute> attrs, TokenStream& out);
void to_tokens(const Tokens& t, TokenStream& out);
void to_tokens(const Path& p, TokenStream& out);
void to_tokens(const Visibility& v, TokenStream& out);
void to_tokens(const Type& t, TokenStream& out);
void to_tokens(const Pat& p, TokenStream& out);
void to_tokens(const Lifetime& l, TokenStream& out);
void to_tokens(const GenericParam& p, TokenStream& out);
void to_tokens(const Receiver& r, TokenStream& out);
void to_tokens(const PatType& p, TokenStream& out);
void to_tokens(const FnArg& a, TokenStream& out);
void to_tokens(const Variadic& v, TokenStream& out);
void to_tokens(const Abi& a, TokenStream& out);
void to_tokens(const ReturnType& r, TokenStream& out);
void to_tokens(const WhereClause& w, TokenStream& out);
// The whole generics as written: `<…>` only (the where clause is printed
// separately, where it stands in the item).
void params_to_tokens(const Generics& g, TokenStream& out);
void to_tokens(const Signature& s, TokenStream& out);
void to_tokens(const Block& b, TokenStream& out);
void to_tokens(const ItemFn& f, TokenStream& out);
void to_tokens(const ImplItem& i, TokenStream& out);
void to_tokens(const ItemImpl& i, TokenStream& out);
void to_tokens(const ItemMod& m, TokenStream& out);
// An impl block or a module up to its body (a module without one: up to its
// name), for a rewriter that prints a new body after it.
void header_to_tokens(const ItemImpl& i, TokenStream& out);
void header_to_tokens(const ItemMod& m, TokenStream& out);
void to_tokens(const Item& i, TokenStream& out);
void to_tokens(const File& f, TokenStream& out);

template <class T>
TokenStream to_stream(const T& node) {
  TokenStream out;
  to_tokens(node, out);
  return out;
}

// The generics forms used by the rewriters.
// Header generics: `<` parameters with bounds (lifetimes first, no defaults) `>`;
// nothing without parameters.
void header_generics(const Generics& g, TokenStream& out);
// Argument generics: `<` parameter names (lifetimes first) `>`; nothing without parameters.
void argument_generics(const Generics& g, TokenStream& out);
// The where clause, or nothing.
void where_clause(const Generics& g, TokenStream& out);
// Turbofish of the type and const parameters only (lifetimes are left to
// inference); nothing when there are none.
void turbofish_without_lifetimes(const Generics& g, TokenStream& out);

// Node span: the span of the first token tree the node prints as (a group's
// whole span), or the call site when it prints nothing.
template <class T>
Span node_span(const T& node) {
  TokenStream ts = to_stream(node);
  return ts.empty() ? Span::call_site() : ts[0].span();
}

// The span of the last token tree the node prints as (a group's whole span),
// or the call site when it prints nothing: with `node_span`, the range of
// the whole node.
template <class T>
Span node_end_span(const T& node) {
  TokenStream ts = to_stream(node);
  return ts.empty() ? Span::call_site() : ts[ts.size() - 1].span();
}

}  // namespace tfwrap::syntax
