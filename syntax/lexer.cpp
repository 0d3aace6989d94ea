// The lexer: Rust source text to token trees exactly as rustc hands them to a
// procedural macro (spacing, literal text, doc comments as `#[doc = "…"]`).
//
// One pass over the text; open delimiters live on an explicit stack, so deep
// nesting costs heap, not native stack, and is refused past kMaxNestingDepth.
#include "syntax/lexer.h"

#include <cstddef>
#include <cstdio>
#include <vector>

#include "syntax/keywords.h"
#include "syntax/unicode.h"

namespace tfwrap::syntax {

namespace {

// rustc's identifiers: XID_Start or `_`, then XID_Continue.
bool is_id_start(uint32_t c) { return c == '_' || is_xid_start(c); }
bool is_id_continue(uint32_t c) { return is_xid_continue(c); }

// Pattern_White_Space, which is what rustc skips between tokens.
bool is_whitespace(uint32_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x85 ||
         c == 0x200E || c == 0x200F || c == 0x2028 || c == 0x2029;
}

bool is_digit(uint32_t c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(uint32_t c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Source text of a literal or doc comment as rustc sees it: the file's CRLF
// line ends read as LF.
std::string normalize_newlines(std::string_view s) {
  std::string out;
  if (s.find('\r') == std::string_view::npos) {
    out.assign(s);
    return out;
  }
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
    out.push_back(s[i]);
  }
  return out;
}

// The string-literal text rustc builds for a doc comment: `"` + each
// character's `escape_debug` + `"`.
std::string doc_literal(std::string_view data) {
  std::string out = "\"";
  out.reserve(data.size() + 2);
  for (size_t i = 0; i < data.size();) {
    size_t len;
    uint32_t c = decode_utf8(data, i, len);
    if (len == 0) len = 1;  // unreachable: the lexer checked the text
    switch (c) {
      case '\0': out += "\\0"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\'': out += "\\'"; break;
      default:
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && is_escaped_in_debug(c))) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
          out += buf;
        } else {
          out.append(data.substr(i, len));
        }
    }
    i += len;
  }
  out.push_back('"');
  return out;
}

// How rustc names a character it cannot start a token with.
std::string escaped_char(uint32_t c) {
  std::string out;
  if (c >= 0x20 && c <= 0x7E) {
    out.push_back(static_cast<char>(c));
  } else if (c == '\t') {
    out = "\\t";
  } else if (c == '\r') {
    out = "\\r";
  } else if (c == '\n') {
    out = "\\n";
  } else {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
    out = buf;
  }
  return out;
}

class Lexer {
 public:
  Lexer(std::string_view src, SourceMap& map, uint32_t file, LexOptions options)
      : src_(src),
        map_(map),
        file_(file),
        since_2021_(options.edition >= Edition::E2021),
        since_2024_(options.edition >= Edition::E2024) {}

  Result<TokenStream> run(size_t start);

 private:
  // An open group: its trees are `pending_` from `first` on.
  struct Frame {
    Delimiter delim;
    uint32_t open_lo;
    size_t first;
  };

  size_t size() const { return src_.size(); }
  char at(size_t i) const { return i < src_.size() ? src_[i] : '\0'; }
  // The code point at byte `i` (0 past the end); `len` gets its length.
  uint32_t cp_at(size_t i, size_t& len) const {
    if (i >= src_.size()) {
      len = 0;
      return 0;
    }
    return decode_utf8(src_, i, len);
  }
  bool id_start_at(size_t i) const {
    size_t len;
    uint32_t c = cp_at(i, len);
    return len > 0 && is_id_start(c);
  }
  // End of the identifier characters starting at `i`.
  size_t eat_id_continue(size_t i) const {
    for (;;) {
      size_t len;
      uint32_t c = cp_at(i, len);
      if (len == 0 || !is_id_continue(c)) return i;
      i += len;
    }
  }
  // A literal suffix is an identifier right after the literal.
  size_t eat_suffix(size_t i) const {
    size_t len;
    uint32_t c = cp_at(i, len);
    if (len == 0 || !is_id_start(c)) return i;
    return eat_id_continue(i + len);
  }

  Span span(size_t lo, size_t hi) {
    return map_.make_span(file_, static_cast<uint32_t>(lo), static_cast<uint32_t>(hi));
  }
  // A span past the end (a character expected where the text ends) is kept
  // at the end, so a tool can print the line it points into.
  Error error(std::string msg, size_t lo, size_t hi) {
    return Error(std::move(msg), span(std::min(lo, size()), std::min(hi, size())));
  }

  // The trees of the open groups, innermost last: each group's stream is
  // made at its close, at its size, so no stream holds room it never uses.
  std::vector<TokenTree>& out() { return pending_; }
  TokenStream close_frame(const Frame& f) {
    TokenStream ts;
    const size_t n = pending_.size() - f.first;
    if (n == 0) return ts;
    ts.reserve(n);
    ts.append(pending_.data() + f.first, pending_.data() + pending_.size());
    pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(f.first), pending_.end());
    return ts;
  }
  void push_punct(char c, size_t at_pos) {
    // Joint exactly when a punctuation token follows with nothing between.
    char n = at(at_pos + 1);
    bool joint = is_op_char(n) && !(n == '/' && (at(at_pos + 2) == '/' || at(at_pos + 2) == '*'));
    out().push_back(Punct(c, joint ? Spacing::Joint : Spacing::Alone, span(at_pos, at_pos + 1)));
  }
  void push_literal(size_t lo, size_t hi) {
    const std::string_view text = src_.substr(lo, hi - lo);
    if (text.find('\r') == std::string_view::npos)
      out().push_back(Literal(text, span(lo, hi)));
    else
      out().push_back(Literal(normalize_newlines(text), span(lo, hi)));
  }
  void push_doc(bool inner, std::string_view data, size_t lo, size_t hi);

  // Each scanner takes the start of a token and returns its end, or sets err_.
  size_t line_comment(size_t i);
  size_t block_comment(size_t i);
  size_t number(size_t i);
  size_t quoted(size_t i, size_t body, const char* unterminated);
  size_t char_like(size_t i, size_t body, const char* unterminated);
  size_t raw_string(size_t i, size_t hashes_at);
  size_t quote_or_lifetime(size_t i);
  size_t reserved_hashes(size_t i);

  std::string_view src_;
  SourceMap& map_;
  uint32_t file_;
  // Looked at only on the rare paths where editions differ.
  bool since_2021_;
  bool since_2024_;
  std::vector<Frame> stack_;
  std::vector<TokenTree> pending_;
  std::optional<Error> err_;
};

void Lexer::push_doc(bool inner, std::string_view data, size_t lo, size_t hi) {
  Span s = span(lo, hi);
  TokenStream body;
  body.reserve(3);
  body.push_back(Ident("doc", s));
  body.push_back(Punct('=', Spacing::Alone, s));
  body.push_back(Literal(doc_literal(normalize_newlines(data)), s));
  out().push_back(Punct('#', Spacing::Alone, s));
  if (inner) out().push_back(Punct('!', Spacing::Alone, s));
  out().push_back(Group(Delimiter::Bracket, std::move(body), s, s, s));
}

size_t Lexer::line_comment(size_t i) {
  size_t end = src_.find('\n', i);
  if (end == std::string_view::npos) end = size();
  // `///` (but not `////`) and `//!` are doc comments.
  char c2 = at(i + 2);
  bool outer = c2 == '/' && at(i + 3) != '/';
  bool inner = c2 == '!';
  if (outer || inner) {
    size_t hi = end;
    if (hi > i + 3 && src_[hi - 1] == '\r') --hi;  // the CR of a CRLF line end
    push_doc(inner, src_.substr(i + 3, hi - (i + 3)), i, hi);
  }
  return end;
}

size_t Lexer::block_comment(size_t i) {
  // `/**` and `/*!` open doc comments, except `/**/` and `/***…`.
  char c2 = at(i + 2);
  bool outer = c2 == '*' && at(i + 3) != '*' && at(i + 3) != '/';
  bool inner = c2 == '!';
  size_t depth = 1;
  size_t j = i + 2;
  while (j < size()) {
    char c = src_[j];
    if (c == '/' && at(j + 1) == '*') {
      ++depth;
      j += 2;
    } else if (c == '*' && at(j + 1) == '/') {
      j += 2;
      if (--depth == 0) break;
    } else {
      ++j;
    }
  }
  if (depth != 0) {
    err_ = error((outer || inner) ? "unterminated block doc-comment" : "unterminated block comment",
                 i, i + 2);
    return size();
  }
  if (outer || inner) push_doc(inner, src_.substr(i + 3, j - 2 - (i + 3)), i, j);
  return j;
}

size_t Lexer::number(size_t i) {
  size_t j = i;
  bool empty_int = false;
  auto eat_decimal = [&](size_t& k) {
    bool any = false;
    while (k < size() && (is_digit(src_[k]) || src_[k] == '_')) any |= src_[k++] != '_';
    return any;
  };
  if (src_[j] == '0' && (at(j + 1) == 'b' || at(j + 1) == 'o' || at(j + 1) == 'x')) {
    bool hex = at(j + 1) == 'x';
    j += 2;
    bool any = false;
    if (hex) {
      while (j < size() && (is_hex_digit(src_[j]) || src_[j] == '_')) any |= src_[j++] != '_';
    } else {
      any = eat_decimal(j);
    }
    empty_int = !any;
  } else {
    eat_decimal(j);
  }
  bool empty_exponent = false;
  auto exponent = [&] {
    ++j;  // `e` or `E`
    if (at(j) == '+' || at(j) == '-') ++j;
    empty_exponent = !eat_decimal(j);
  };
  if (!empty_int) {
    // `1.` is a float, but `1..2`, `1.foo` and `1.e3` are not.
    if (at(j) == '.' && at(j + 1) != '.' && !id_start_at(j + 1)) {
      ++j;
      if (is_digit(at(j))) {
        eat_decimal(j);
        if (at(j) == 'e' || at(j) == 'E') exponent();
      }
    } else if (at(j) == 'e' || at(j) == 'E') {
      exponent();
    }
  }
  if (empty_int) {
    err_ = error("no valid digits found for number", i, j);
    return j;
  }
  if (empty_exponent) {
    err_ = error("expected at least one digit in exponent", i, j);
    return j;
  }
  j = eat_suffix(j);
  push_literal(i, j);
  return j;
}

// `"…"` string bodies (also byte and C strings): `body` is the opening quote.
size_t Lexer::quoted(size_t i, size_t body, const char* unterminated) {
  size_t j = body + 1;
  while (j < size()) {
    char c = src_[j];
    if (c == '"') {
      j = eat_suffix(j + 1);
      push_literal(i, j);
      return j;
    }
    j += (c == '\\' && (at(j + 1) == '\\' || at(j + 1) == '"')) ? 2 : 1;
  }
  err_ = error(unterminated, i, body + 1);
  return size();
}

// `'…'` bodies of char and byte literals; `body` is just past the opening quote.
size_t Lexer::char_like(size_t i, size_t body, const char* unterminated) {
  size_t j = body;
  bool terminated = false;
  if (at(j + 1) == '\'' && at(j) != '\\' && j + 1 < size()) {
    j += 2;
    terminated = true;
  } else {
    while (j < size()) {
      char c = src_[j];
      if (c == '\'') {
        ++j;
        terminated = true;
        break;
      }
      // A comment or a line end without a closing quote ends the attempt.
      if (c == '/' || (c == '\n' && at(j + 1) != '\'')) break;
      j += c == '\\' ? 2 : 1;
    }
  }
  if (!terminated) {
    err_ = error(unterminated, i, body);
    return size();
  }
  j = eat_suffix(j);
  push_literal(i, j);
  return j;
}

// `r"…"`, `r#"…"#` and their byte and C forms; `hashes_at` follows the `r`.
size_t Lexer::raw_string(size_t i, size_t hashes_at) {
  size_t j = hashes_at;
  while (at(j) == '#' && j < size()) ++j;
  size_t hashes = j - hashes_at;
  if (hashes > 255) {
    err_ =
        error("too many `#` symbols: raw strings may be delimited by up to 255 `#` symbols", i, j);
    return size();
  }
  if (at(j) != '"' || j >= size()) {
    size_t len;
    cp_at(j, len);
    std::string msg = "found invalid character; only `#` is allowed in raw string delimitation";
    if (len > 0) {
      msg += ": ";
      msg.append(src_.substr(j, len));
    }
    err_ = error(std::move(msg), j, j + std::max<size_t>(len, 1));
    return size();
  }
  for (size_t k = j + 1; k < size(); ++k) {
    if (src_[k] != '"') continue;
    size_t h = 0;
    while (h < hashes && at(k + 1 + h) == '#' && k + 1 + h < size()) ++h;
    if (h == hashes) {
      size_t end = eat_suffix(k + 1 + h);
      push_literal(i, end);
      return end;
    }
  }
  err_ = error("unterminated raw string", i, j + 1);
  return size();
}

size_t Lexer::quote_or_lifetime(size_t i) {
  size_t len;
  uint32_t first = cp_at(i + 1, len);
  bool can_be_lifetime =
      at(i + 1 + len) != '\'' && len > 0 && (is_id_start(first) || is_digit(first));
  if (!can_be_lifetime) return char_like(i, i + 1, "unterminated character literal");
  auto lifetime = [&](size_t name_lo, size_t end) {
    // rustc hands a lifetime over as a joint `'` and an identifier, both
    // spanning the whole lifetime.
    Span s = span(i, end);
    out().push_back(Punct('\'', Spacing::Joint, s));
    out().push_back(Ident(src_.substr(name_lo, end - name_lo), s));
    return end;
  };
  if (first == 'r' && at(i + 2) == '#' && since_2021_ && id_start_at(i + 3)) {
    size_t l3;
    cp_at(i + 3, l3);
    return lifetime(i + 1, eat_id_continue(i + 3 + l3));
  }
  bool starts_with_number = is_digit(first);
  size_t j = eat_id_continue(i + 1 + len);
  if (at(j) == '\'' && j < size()) {
    // `'ab'`: a character literal too long; rustc keeps it as a literal.
    j = eat_suffix(j + 1);
    push_literal(i, j);
    return j;
  }
  if (starts_with_number) {
    err_ = error("lifetimes cannot start with a number", i, j);
    return j;
  }
  if (at(j) == '#' && since_2021_) {
    err_ = error("prefix `" + std::string(src_.substr(i, j - i)) + "` is unknown", i, j);
    return j;
  }
  return lifetime(i + 1, j);
}

// Edition 2024 keeps `#"…"#` (a guarded string) and `##` for future use;
// `i` is the first `#`. Always an error.
size_t Lexer::reserved_hashes(size_t i) {
  size_t j = i;
  while (at(j) == '#' && j < size()) ++j;
  if (at(j) == '"') {
    err_ = error("invalid string literal", i, j + 1);
  } else {
    err_ = error("reserved multi-hash token is forbidden", i, i + 2);
  }
  return j;
}

Result<TokenStream> Lexer::run(size_t i) {
  stack_.push_back(Frame{Delimiter::None, 0, 0});
  while (!err_) {
    if (i >= size()) break;
    char c = src_[i];
    unsigned char uc = static_cast<unsigned char>(c);
    switch (c) {
      case ' ':
      case '\t':
      case '\n':
      case '\r':
      case '\v':
      case '\f': ++i; continue;
      case '/':
        if (at(i + 1) == '/') {
          i = line_comment(i);
          continue;
        }
        if (at(i + 1) == '*') {
          i = block_comment(i);
          continue;
        }
        push_punct(c, i);
        ++i;
        continue;
      case '(':
      case '[':
      case '{': {
        if (stack_.size() > static_cast<size_t>(kMaxNestingDepth)) {
          err_ = error("delimiters nested too deeply (more than " +
                           std::to_string(kMaxNestingDepth) + " levels)",
                       i, i + 1);
          continue;
        }
        Delimiter d = c == '('   ? Delimiter::Parenthesis
                      : c == '[' ? Delimiter::Bracket
                                 : Delimiter::Brace;
        // Its spans are made when it closes, as three handles in a row, which
        // the group keeps in no room of its own (see Group).
        stack_.push_back(Frame{d, static_cast<uint32_t>(i), pending_.size()});
        ++i;
        continue;
      }
      case ')':
      case ']':
      case '}': {
        Delimiter d = c == ')'   ? Delimiter::Parenthesis
                      : c == ']' ? Delimiter::Bracket
                                 : Delimiter::Brace;
        if (stack_.size() == 1) {
          err_ = error(std::string("unexpected closing delimiter: `") + c + "`", i, i + 1);
          continue;
        }
        if (stack_.back().delim != d) {
          err_ = error(std::string("mismatched closing delimiter: `") + c + "`", i, i + 1);
          continue;
        }
        const Frame f = stack_.back();
        stack_.pop_back();
        TokenStream contents = close_frame(f);
        Span whole = span(f.open_lo, i + 1);
        Span open = span(f.open_lo, f.open_lo + 1);
        Span close = span(i, i + 1);
        out().push_back(Group(d, std::move(contents), whole, open, close));
        ++i;
        continue;
      }
      case '"': i = quoted(i, i, "unterminated double quote string"); continue;
      case '\'': i = quote_or_lifetime(i); continue;
      default: break;
    }
    if (is_digit(uc)) {
      i = number(i);
      continue;
    }
    if (is_op_char(c)) {
      if (c == '#' && since_2024_ && (at(i + 1) == '#' || at(i + 1) == '"')) {
        i = reserved_hashes(i);
        continue;
      }
      push_punct(c, i);
      ++i;
      continue;
    }
    // Prefixed literals, raw identifiers, then plain identifiers.
    char c1 = at(i + 1);
    if (c == 'r' && c1 == '#' && id_start_at(i + 2)) {
      size_t l2;
      cp_at(i + 2, l2);
      size_t end = eat_id_continue(i + 2 + l2);
      std::string_view name = src_.substr(i + 2, end - i - 2);
      if (name == "_" || is_path_keyword(name)) {
        err_ = error("`" + std::string(name) + "` cannot be a raw identifier", i, end);
        continue;
      }
      out().push_back(Ident(src_.substr(i, end - i), span(i, end)));
      i = end;
      continue;
    }
    if (c == 'r' && (c1 == '#' || c1 == '"')) {
      i = raw_string(i, i + 1);
      continue;
    }
    // C strings came with edition 2021; before it `c"…"` is `c` and a string.
    if ((c == 'b' || (c == 'c' && since_2021_)) && c1 == 'r' &&
        (at(i + 2) == '#' || at(i + 2) == '"')) {
      i = raw_string(i, i + 2);
      continue;
    }
    if (c == 'b' && c1 == '"') {
      i = quoted(i, i + 1, "unterminated double quote byte string");
      continue;
    }
    if (c == 'c' && c1 == '"' && since_2021_) {
      i = quoted(i, i + 1, "unterminated C string");
      continue;
    }
    if (c == 'b' && c1 == '\'') {
      i = char_like(i, i + 2, "unterminated byte constant");
      continue;
    }
    size_t len;
    uint32_t cp = cp_at(i, len);
    if (len == 0) {
      err_ = error("stream did not contain valid UTF-8", i, i + 1);
      continue;
    }
    if (is_id_start(cp)) {
      size_t end = eat_id_continue(i + len);
      // Since edition 2021 an identifier directly before `#`, `"` or `'` is
      // a reserved prefix (the known ones were lexed as literals above).
      if ((at(end) == '#' || at(end) == '"' || at(end) == '\'') && since_2021_) {
        err_ = error("prefix `" + std::string(src_.substr(i, end - i)) + "` is unknown", i, end);
        continue;
      }
      out().push_back(Ident(src_.substr(i, end - i), span(i, end)));
      i = end;
      continue;
    }
    if (is_whitespace(cp)) {
      i += len;
      continue;
    }
    err_ = error("unknown start of token: " + escaped_char(cp), i, i + len);
  }
  if (err_) return std::move(*err_);
  if (stack_.size() > 1) {
    const Frame& f = stack_.back();
    // Pointing at the innermost open delimiter says more than pointing at the end.
    return error("this file contains an unclosed delimiter", f.open_lo, f.open_lo + 1);
  }
  return close_frame(stack_.back());
}

// rustc skips `#!…` on the first line unless it starts an inner attribute
// (`#![…]`, possibly with whitespace or comments before the `[`).
size_t shebang_end(std::string_view s) {
  if (s.size() < 2 || s[0] != '#' || s[1] != '!') return 0;
  size_t i = 2;
  for (;;) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    bool line_doc =
        s.substr(i, 3) == "//!" || (s.substr(i, 3) == "///" && s.substr(i, 4) != "////");
    if (s.substr(i, 2) == "//" && !line_doc) {
      size_t e = s.find('\n', i);
      i = e == std::string_view::npos ? s.size() : e;
    } else if (s.substr(i, 2) == "/*" && s.substr(i, 3) != "/*!" &&
               (s.substr(i, 3) != "/**" || s.substr(i, 4) == "/**/" || s.substr(i, 4) == "/***")) {
      size_t depth = 1, j = i + 2;
      while (j < s.size() && depth > 0) {
        if (s.substr(j, 2) == "/*")
          ++depth, j += 2;
        else if (s.substr(j, 2) == "*/")
          --depth, j += 2;
        else
          ++j;
      }
      i = j;
    } else {
      break;
    }
  }
  if (i < s.size() && s[i] == '[') return 0;
  size_t e = s.find('\n');
  return e == std::string_view::npos ? s.size() : e;
}

}  // namespace

Result<TokenStream> lex(std::string_view source, SourceMap& map, std::string file_name,
                        LexOptions options) {
  // The BOM is not part of the text rustc lexes (nor of its columns).
  if (source.substr(0, 3) == "\xEF\xBB\xBF") source.remove_prefix(3);
  // Spans hold 32-bit offsets.
  if (source.size() >= UINT32_MAX) return Error("source file too large", Span::call_site());
  uint32_t file = map.add_file(std::move(file_name), source);
  Lexer lexer(source, map, file, options);
  return lexer.run(shebang_end(source));
}

}  // namespace tfwrap::syntax
