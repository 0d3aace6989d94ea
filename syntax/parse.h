// Parsing: a parse stream for hand-written grammars, and the whole-input
// parses of the Rust item grammar that the macros use.
//
// A ParseStream is a position in a token stream, and speaks the parser's
// protocol: peek_* looks, eat_* consumes what is there or gives null,
// expect_* gives the token or "expected …". Its queries (an ident, a
// punct, a string literal, a group) look through invisible (None-delimited)
// groups; `rest` takes the remaining token trees as they stand. Peeks never
// consume. Errors at a token point at its span (a delimited
// group: its opening delimiter); errors at the end of input point at the
// stream's scope span (the close delimiter of the enclosing group, or the
// call site at the top level) and are prefixed "unexpected end of input, ".
#pragma once

#include <string>
#include <string_view>

#include "syntax/ast.h"
#include "syntax/error.h"
#include "syntax/tokens.h"

namespace tfwrap::syntax {

class ParseStream {
 public:
  ParseStream(const TokenStream& tokens, Span scope);
  ~ParseStream();
  ParseStream(ParseStream&& o) noexcept : impl_(o.impl_) { o.impl_ = nullptr; }
  // Copies are forks, and a fork is asked for by name (fork()).
  ParseStream(const ParseStream&) = delete;
  ParseStream& operator=(const ParseStream&) = delete;
  ParseStream& operator=(ParseStream&&) = delete;

  // Speculation: an independent position over the same tokens, which it
  // borrows: it must not outlive this stream. advance_to() adopts its position.
  ParseStream fork() const;
  void advance_to(const ParseStream& fork);

  Span scope() const;

  // True when no token remains (empty invisible groups are skipped).
  bool is_empty() const;

  const Ident* peek_ident() const;
  // The next token if it is a group with this (visible) delimiter.
  const Group* peek_group(Delimiter d) const;

  // The next identifier, consumed; null (and no move) when there is none.
  const Ident* eat_ident();

  // "expected string literal" (only ordinary and raw strings are accepted).
  Result<Literal> expect_lit_str();
  // "expected `c`" at the next token, or at the scope span at the end; no
  // end-of-input prefix, as for every punctuation error.
  Result<Punct> expect_punct(char c);
  // A group with this (visible) delimiter, consumed: its contents as a
  // stream whose scope is the close delimiter, which borrows this stream's
  // tokens as a fork does. "expected parentheses", "expected `{`" or
  // "expected `[`" otherwise.
  Result<ParseStream> expect_group(Delimiter d);

  // An error with `message` at the next token, or "unexpected end of input, "
  // + message at the scope span when nothing remains.
  Error error(std::string_view message) const;

  // Every remaining token tree, as written.
  TokenStream rest();

  // Leftover rule: fails with "unexpected token" at the first remaining token
  // (for a delimited group, the span of the whole group).
  Result<void> finish() const;

  struct Impl;

 private:
  explicit ParseStream(Impl* impl) : impl_(impl) {}
  Impl* impl_;  // owned; null once moved from
};

// Whole-input parses. `scope` is the span of end-of-input errors (the call
// site for the macros' own inputs). The nodes live in `arena`, which also
// keeps the parsed tokens alive.

// The argument grammar of `unsafe_target_feature`: one literal (looking
// through an invisible group; `true`/`false`; `-` then a number) that must be
// a string literal ("expected string literal" at the first token, or at the
// opening delimiter of a group), then the leftover rule.
Result<Literal> parse_string_literal_arg(const TokenStream& tokens, Span scope);

// One item of any kind, with outer attributes and visibility.
Result<Item> parse_item(const TokenStream& tokens, Span scope, Arena& arena);

// One module item; any other item fails with "expected `mod`" at the first
// token after outer attributes, visibility and an optional `unsafe`.
Result<ItemMod> parse_item_mod(const TokenStream& tokens, Span scope, Arena& arena);

// A whole source file: inner attributes, then items.
Result<File> parse_file(const TokenStream& tokens, Span scope, Arena& arena);

}  // namespace tfwrap::syntax
