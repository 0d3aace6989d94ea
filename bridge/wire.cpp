// The C++ half of the wire: decoding rustc's token streams, encoding results.
// Both directions walk the trees with an explicit stack, so depth costs heap,
// never native stack.
#include "bridge/wire.h"

#include <string>
#include <utility>

namespace tfwrap::bridge {

using syntax::Delimiter;
using syntax::Error;
using syntax::Result;
using syntax::Spacing;
using syntax::Span;
using syntax::TokenStream;
using syntax::TokenTree;

namespace {

Error malformed() {
  return Error(std::string(kInternalError) + "malformed token data from the compiler",
               Span::call_site());
}

void put_u8(std::vector<uint8_t>& out, uint8_t v) { out.push_back(v); }

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 24));
}

void put_tag(std::vector<uint8_t>& out, Tag t) { put_u8(out, static_cast<uint8_t>(t)); }

void put_text(std::vector<uint8_t>& out, const std::string& s) {
  put_u32(out, static_cast<uint32_t>(s.size()));
  out.insert(out.end(), s.begin(), s.end());
}

}  // namespace

bool Decoder::read_u8(uint8_t& v) {
  if (pos_ >= len_) return false;
  v = data_[pos_++];
  return true;
}

bool Decoder::read_u32(uint32_t& v) {
  if (len_ - pos_ < 4) return false;
  const uint8_t* p = data_ + pos_;
  v = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  pos_ += 4;
  return true;
}

bool Decoder::read_text(std::string& s) {
  uint32_t n = 0;
  if (!read_u32(n) || len_ - pos_ < n) return false;
  s.assign(reinterpret_cast<const char*>(data_ + pos_), n);
  pos_ += n;
  return true;
}

Result<TokenStream> Decoder::stream() {
  // stack[0] collects the stream itself; each deeper entry is an open group.
  std::vector<syntax::Group> stack(1);
  for (;;) {
    uint8_t tag = 0;
    if (!read_u8(tag)) return malformed();
    switch (static_cast<Tag>(tag)) {
      case Tag::End: {
        if (stack.size() == 1) return std::move(stack.back().stream);
        syntax::Group done = std::move(stack.back());
        stack.pop_back();
        stack.back().stream.push_back(TokenTree(std::move(done)));
        break;
      }
      case Tag::Group: {
        uint8_t delim = 0;
        uint32_t whole = 0, open = 0, close = 0;
        if (!read_u8(delim) || delim > static_cast<uint8_t>(Delimiter::None) || !read_u32(whole) ||
            !read_u32(open) || !read_u32(close))
          return malformed();
        if (stack.size() > static_cast<size_t>(syntax::kMaxNestingDepth))
          return Error("token trees nested too deeply (more than " +
                           std::to_string(syntax::kMaxNestingDepth) + " groups)",
                       Span(whole));
        syntax::Group g(static_cast<Delimiter>(delim), TokenStream(), Span(whole), Span(open),
                        Span(close));
        g.original = true;
        stack.push_back(std::move(g));
        break;
      }
      case Tag::Ident: {
        uint32_t span = 0;
        syntax::Ident id;
        if (!read_u32(span) || !read_text(id.text) || id.text.empty()) return malformed();
        id.span = Span(span);
        id.original = true;
        stack.back().stream.push_back(TokenTree(std::move(id)));
        break;
      }
      case Tag::Punct: {
        uint32_t span = 0;
        uint8_t ch = 0, spacing = 0;
        if (!read_u32(span) || !read_u8(ch) || !read_u8(spacing) || ch == 0 || spacing > 1)
          return malformed();
        syntax::Punct p(static_cast<char>(ch), spacing ? Spacing::Joint : Spacing::Alone,
                        Span(span));
        p.original = true;
        stack.back().stream.push_back(TokenTree(p));
        break;
      }
      case Tag::Literal: {
        uint32_t span = 0;
        syntax::Literal lit;
        if (!read_u32(span) || !read_text(lit.text) || lit.text.empty()) return malformed();
        lit.span = Span(span);
        lit.original = true;
        stack.back().stream.push_back(TokenTree(std::move(lit)));
        break;
      }
      default: return malformed();  // Original never comes from the compiler
    }
  }
}

void encode_result(const TokenStream& ts, std::vector<uint8_t>& out) {
  struct Frame {
    const TokenTree* next;
    const TokenTree* end;
  };
  std::vector<Frame> stack{{ts.begin(), ts.end()}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.end) {
      put_tag(out, Tag::End);
      stack.pop_back();
      continue;
    }
    const TokenTree& tt = *top.next++;
    Span span = tt.span();
    bool original = std::visit([](const auto& t) { return t.original; }, tt.variant());
    // A call-site handle names no table entry, so such a token is sent as new.
    if (original && !span.is_call_site()) {
      put_tag(out, Tag::Original);
      put_u32(out, span.handle());
    } else if (auto* g = tt.group()) {
      put_tag(out, Tag::Group);
      put_u8(out, static_cast<uint8_t>(g->delimiter));
      put_u32(out, g->span.handle());
      put_u32(out, g->span_open.handle());
      put_u32(out, g->span_close.handle());
      stack.push_back({g->stream.begin(), g->stream.end()});  // `top` is dangling now
    } else if (auto* id = tt.ident()) {
      put_tag(out, Tag::Ident);
      put_u32(out, span.handle());
      put_text(out, id->text);
    } else if (auto* p = tt.punct()) {
      put_tag(out, Tag::Punct);
      put_u32(out, span.handle());
      put_u8(out, static_cast<uint8_t>(p->ch));
      put_u8(out, p->spacing == Spacing::Joint ? 1 : 0);
    } else {
      put_tag(out, Tag::Literal);
      put_u32(out, span.handle());
      put_text(out, tt.literal()->text);
    }
  }
}

}  // namespace tfwrap::bridge
