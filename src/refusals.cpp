// Refusals, the renaming of the macro in their second lines, and the
// conversion of an error into `::core::compile_error!{"…"}` tokens.
#include "src/refusals.h"

#include "syntax/quote.h"

namespace tfwrap {

using syntax::Delimiter;
using syntax::Error;
using syntax::Group;
using syntax::Literal;
using syntax::Punct;
using syntax::Spacing;
using syntax::Span;
using syntax::TokenStream;

std::optional<Error> spaced_feature_list(const Literal& feature) {
  const std::optional<std::string> value = feature.string_value();
  if (!value || value->find_first_of(" \t\n\r") == std::string::npos) return std::nullopt;
  std::string joined;
  for (char c : *value)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') joined += c;
  return Error(
      concat({"the feature list `", *value,
              "` has a space, which rustc would read as part of a feature's name; write \"", joined,
              "\""}),
      feature.span());
}

Error refusal(const char* first_line, std::string_view why, Span start, Span end) {
  std::string message(first_line);
  message += '\n';
  message += why;
  return Error(std::move(message), start, end);
}

namespace {

// The message with `kMacroName` after its first line written `written`.
std::string renamed(const std::string& message, std::string_view written) {
  size_t at = message.find('\n');
  if (at == std::string::npos) return message;
  std::string out = message.substr(0, at);
  for (;;) {
    const size_t next = message.find(kMacroName, at);
    out.append(message, at, next == std::string::npos ? std::string::npos : next - at);
    if (next == std::string::npos) return out;
    out += written;
    at = next + kMacroName.size();
  }
}

// Refusals stand in streams that the macros built, never inside an input
// tree: only the groups built anew are entered, so no function body is
// loaded. They nest no deeper than the items that produced them.
TokenStream renamed_refusals(const TokenStream& ts, std::string_view written, int depth) {
  TokenStream out;
  out.reserve(ts.size());
  for (size_t i = 0; i < ts.size(); ++i) {
    if (auto err = compile_error_at(ts, i)) {
      for (size_t k = i; k < i + 7; ++k) out.push_back(ts[k]);
      const Group& g = *ts[i + 7].group();
      TokenStream message;
      message.push_back(
          Literal::string(renamed(err->message, written), g.stream()[0].literal()->span()));
      out.push_back(
          Group(g.delimiter(), std::move(message), g.span(), g.span_open(), g.span_close()));
      i += 7;
      continue;
    }
    const Group* g = ts[i].group();
    if (g && !g->original() && depth < syntax::kMaxNestingDepth) {
      out.push_back(Group(g->delimiter(), renamed_refusals(g->stream(), written, depth + 1),
                          g->span(), g->span_open(), g->span_close()));
      continue;
    }
    out.push_back(ts[i]);
  }
  return out;
}

}  // namespace

TokenStream name_macro_in_refusals(const TokenStream& out, std::string_view written) {
  return renamed_refusals(out, written, 0);
}

void append_compile_error(const Error& err, TokenStream& out) {
  // The path carries the start span and the braces the end span, so rustc
  // underlines the range. The path resolves as in this crate's edition: in a
  // 2015 crate `::core` would name a module of the crate root.
  syntax::Quote(out, Span::mixed_site(err.start)).core_path({"compile_error"}).punct('!');
  TokenStream message;
  message.push_back(Literal::string(err.message, err.end));
  out.push_back(Group(Delimiter::Brace, std::move(message), Span::mixed_site(err.end)));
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
    return p && p->ch() == ch && p->spacing() == spacing;
  };
  if (!is_op(i, ':', Spacing::Joint) || !is_op(i + 1, ':', Spacing::Alone) ||
      !ts[i + 2].is_ident("core") || !is_op(i + 3, ':', Spacing::Joint) ||
      !is_op(i + 4, ':', Spacing::Alone) || !ts[i + 5].is_ident("compile_error") ||
      !ts[i + 6].is_punct('!'))
    return std::nullopt;
  const Group* g = ts[i + 7].group();
  if (!g || g->delimiter() != Delimiter::Brace || g->stream().size() != 1) return std::nullopt;
  const Literal* lit = g->stream()[0].literal();
  if (!lit) return std::nullopt;
  return CompileError{lit->string_value().value_or(lit->text()), ts[i].span()};
}

}  // namespace tfwrap
