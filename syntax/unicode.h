// Unicode for the lexer and for names the core builds: UTF-8 decoding, the
// identifier classes rustc's lexer uses (XID_Start, XID_Continue) and its
// punctuation characters. The
// tables are in unicode.cpp, generated; ASCII is decided inline here, since
// almost every character of Rust source is ASCII.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tfwrap::syntax {

namespace unicode_detail {
bool xid_start_beyond_ascii(uint32_t c);
bool xid_continue_beyond_ascii(uint32_t c);
}  // namespace unicode_detail

// The code point whose UTF-8 sequence starts at `s[i]` (`i < s.size()`), its
// length in `len`; `len` is 0 when the sequence is malformed (truncated,
// overlong, a surrogate or past U+10FFFF).
inline uint32_t decode_utf8(std::string_view s, size_t i, size_t& len) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  unsigned char c0 = b(0);
  len = 0;
  if (c0 < 0x80) {
    len = 1;
    return c0;
  }
  size_t need;
  uint32_t cp, min;
  if ((c0 & 0xE0) == 0xC0) {
    need = 2, cp = c0 & 0x1F, min = 0x80;
  } else if ((c0 & 0xF0) == 0xE0) {
    need = 3, cp = c0 & 0x0F, min = 0x800;
  } else if ((c0 & 0xF8) == 0xF0) {
    need = 4, cp = c0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + need > s.size()) return 0;
  for (size_t k = 1; k < need; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  len = need;
  return cp;
}

// The Unicode properties themselves: `_` is no XID_Start (rustc lets an
// identifier start with it all the same), digits and `_` are XID_Continue.
inline bool is_xid_start(uint32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return unicode_detail::xid_start_beyond_ascii(c);
}

inline bool is_xid_continue(uint32_t c) {
  if (c < 0x80)
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  return unicode_detail::xid_continue_beyond_ascii(c);
}

// The characters of punctuation tokens (`'` never stands alone in source):
// a mark is joint when one of these follows it.
inline bool is_op_char(char c) {
  switch (c) {
    case '=':
    case '<':
    case '>':
    case '!':
    case '~':
    case '+':
    case '-':
    case '*':
    case '/':
    case '%':
    case '^':
    case '&':
    case '|':
    case '@':
    case '.':
    case ',':
    case ';':
    case ':':
    case '#':
    case '$':
    case '?': return true;
    default: return false;
  }
}

// Whether `char::escape_debug` writes `c` as `\u{…}` (not printable, or
// grapheme-extending), as std's Unicode version has it.
bool is_escaped_in_debug(uint32_t c);

}  // namespace tfwrap::syntax
