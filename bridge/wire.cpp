// The C++ half of the wire: decoding rustc's token streams, encoding results.
// Both directions walk the trees with an explicit stack, so depth costs heap,
// never native stack.
#include "bridge/wire.h"

#include <optional>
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

// An internal error at the call site: `what`, after kInternalError.
Error internal_failure(std::string_view what) {
  std::string message(kInternalError);
  message += what;
  return Error(std::move(message), Span::call_site());
}

Error malformed() { return internal_failure("malformed token data from the compiler"); }

// A record's fixed part is assembled here and appended with one insert.
struct Record {
  uint8_t bytes[14];
  size_t n = 0;
  Record& u8(uint8_t v) { return bytes[n++] = v, *this; }
  Record& tag(Tag t) { return u8(static_cast<uint8_t>(t)); }
  Record& u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[n++] = static_cast<uint8_t>(v >> (8 * i));
    return *this;
  }
  void to(std::vector<uint8_t>& out) const { out.insert(out.end(), bytes, bytes + n); }
};

void put_text(std::vector<uint8_t>& out, Tag t, Span span, std::string_view s) {
  Record().tag(t).u32(span.handle()).u32(static_cast<uint32_t>(s.size())).to(out);
  // As bytes, so that one insert is compiled for both.
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  out.insert(out.end(), bytes, bytes + s.size());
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

bool Decoder::read_text(std::string_view& s) {
  uint32_t n = 0;
  if (!read_u32(n) || len_ - pos_ < n) return false;
  s = std::string_view(reinterpret_cast<const char*>(data_ + pos_), n);
  pos_ += n;
  return true;
}

std::vector<uint32_t> Decoder::count_trees() const {
  // counts[0] is the stream's own; each group takes the next slot as it opens.
  std::vector<uint32_t> counts{0};
  // The open groups' slots; the same vector type as the counts, compiled once.
  std::vector<uint32_t> open{0};
  size_t p = pos_;
  while (p < len_) {
    auto tag = static_cast<Tag>(data_[p++]);
    if (tag == Tag::End) {
      open.pop_back();
      if (open.empty()) break;
      continue;
    }
    ++counts[open.back()];
    size_t skip = 0;
    switch (tag) {
      case Tag::Group:
        open.push_back(static_cast<uint32_t>(counts.size()));
        counts.push_back(0);
        skip = 13;
        break;
      case Tag::Deferred: skip = 13; break;
      case Tag::Punct: skip = 6; break;
      case Tag::Ident:
      case Tag::Literal:
        if (len_ - p < 8) return counts;
        skip = 8 + (size_t{data_[p + 4]} | size_t{data_[p + 5]} << 8 | size_t{data_[p + 6]} << 16 |
                    size_t{data_[p + 7]} << 24);
        break;
      default: return counts;  // the decoding pass reports it
    }
    if (len_ - p < skip) break;
    p += skip;
  }
  return counts;
}

Result<TokenStream> Decoder::stream() {
  // A first pass counts every group's trees, so that each stream is allocated
  // once, at its size.
  std::vector<uint32_t> counts = count_trees();
  size_t next_count = 0;
  auto reserved = [&] {
    TokenStream ts;
    uint32_t n = next_count < counts.size() ? counts[next_count] : 0;
    ++next_count;
    if (n > 0) ts.reserve(n);
    return ts;
  };
  // stack[0] collects the stream itself; each deeper entry is an open group,
  // made a received group once its trees are all there.
  struct Open {
    Delimiter delimiter = Delimiter::None;
    Span whole, open, close;
    TokenStream stream;
  };
  std::vector<Open> stack(1);
  stack[0].stream = reserved();
  for (;;) {
    uint8_t tag = 0;
    if (!read_u8(tag)) return malformed();
    switch (static_cast<Tag>(tag)) {
      case Tag::End: {
        if (stack.size() == 1) return std::move(stack.back().stream);
        Open done = std::move(stack.back());
        stack.pop_back();
        stack.back().stream.push_back(TokenTree(syntax::Group::received(
            done.delimiter, std::move(done.stream), done.whole, done.open, done.close)));
        break;
      }
      case Tag::Group:
      case Tag::Deferred: {
        uint8_t delim = 0;
        uint32_t whole = 0, open = 0, close = 0;
        if (!read_u8(delim) || delim > static_cast<uint8_t>(Delimiter::None) || !read_span(whole) ||
            !read_span(open) || !read_span(close))
          return malformed();
        // The groups around this one's contents, those of the loads it is in included.
        const size_t depth = depth_ + stack.size();
        if (depth > static_cast<size_t>(syntax::kMaxNestingDepth))
          return Error("token trees nested too deeply (more than " +
                           std::to_string(syntax::kMaxNestingDepth) + " groups)",
                       Span(whole));
        const bool deferred = static_cast<Tag>(tag) == Tag::Deferred;
        // Only braces: the cursor steps into invisible groups it never entered.
        if (deferred && (!loader_ || whole == 0 || delim != static_cast<uint8_t>(Delimiter::Brace)))
          return malformed();
        if (deferred) {
          stack.back().stream.push_back(TokenTree(syntax::Group::received(
              Delimiter::Brace,
              TokenStream::deferred(*loader_, whole, static_cast<uint32_t>(depth)), Span(whole),
              Span(open), Span(close))));
        } else {
          stack.push_back(
              {static_cast<Delimiter>(delim), Span(whole), Span(open), Span(close), reserved()});
        }
        break;
      }
      case Tag::Ident: {
        uint32_t span = 0;
        std::string_view text;
        if (!read_span(span) || !read_text(text) || text.empty()) return malformed();
        stack.back().stream.push_back(syntax::Ident::received(text, Span(span)));
        break;
      }
      case Tag::Punct: {
        uint32_t span = 0;
        uint8_t ch = 0, spacing = 0;
        if (!read_span(span) || !read_u8(ch) || !read_u8(spacing) || ch == 0 ||
            spacing > static_cast<uint8_t>(SpacingCode::Joint))
          return malformed();
        stack.back().stream.push_back(syntax::Punct::received(
            static_cast<char>(ch),
            spacing == static_cast<uint8_t>(SpacingCode::Joint) ? Spacing::Joint : Spacing::Alone,
            Span(span)));
        break;
      }
      case Tag::Literal: {
        uint32_t span = 0;
        std::string_view text;
        if (!read_span(span) || !read_text(text) || text.empty()) return malformed();
        stack.back().stream.push_back(syntax::Literal::received(text, Span(span)));
        break;
      }
      default: return malformed();  // Original never comes from the compiler
    }
  }
}

std::optional<Error> Fetcher::fetch(uint32_t key, uint32_t depth, LoadMode mode, TokenStream& out,
                                    std::optional<bool>* self) {
  const uint8_t* data = nullptr;
  size_t len = 0;
  if (!fn_ || fn_(ctx_, key, static_cast<uint32_t>(mode), &data, &len) != 0 || (!data && len != 0))
    return internal_failure("the contents of a group could not be read");
  // The byte after the stream, which the decoder must not read as a tree.
  uint8_t noted = 0;
  if (mode == LoadMode::NotingSelf) {
    if (len == 0 || data[len - 1] > 1) return malformed();
    noted = data[--len];
  }
  Decoder d(data, len, this, depth);
  auto ts = d.stream();
  if (!ts) return std::move(ts).error();
  if (!d.at_end()) return malformed();
  out = std::move(*ts);
  if (mode == LoadMode::NotingSelf) *self = noted == 1;
  return std::nullopt;
}

bool Fetcher::load(uint32_t key, uint32_t depth, bool whole, TokenStream& out,
                   std::optional<bool>* self) {
  // A whole tree, or one noting `Self`, that fails is asked for again as
  // usual: only what a walk reaches may fail the call, as if it had loaded
  // each group itself.
  if (whole && !fetch(key, depth, LoadMode::Whole, out, nullptr)) return true;
  if (!whole && self && !fetch(key, depth, LoadMode::NotingSelf, out, self)) return true;
  out = TokenStream();
  auto e = fetch(key, depth, LoadMode::Deferred, out, nullptr);
  if (!e) return true;
  if (!failure_) failure_ = std::move(e);
  return false;
}

namespace {

// Writes `ts` as a stream. With `next` null, as a result: original tokens as
// references, other spans as they are. Otherwise as a request: nothing is an
// Original, and the handles are numbered from `*next` on; with `deferred`,
// brace groups are sent as Deferred and listed there.
void encode_stream(const TokenStream& ts, uint32_t* next, std::vector<uint8_t>& out,
                   DeferredGroups* deferred) {
  struct Frame {
    const TokenTree* next;
    const TokenTree* end;
  };
  std::vector<Frame> stack{{ts.begin(), ts.end()}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.end) {
      out.push_back(static_cast<uint8_t>(Tag::End));
      stack.pop_back();
      continue;
    }
    const TokenTree& tt = *top.next++;
    Span span = next ? Span((*next)++) : tt.span();
    const bool original = tt.original();
    // A call-site handle names no table entry, so such a token is sent as new.
    if (!next && original && !span.is_call_site()) {
      Record().tag(Tag::Original).u32(span.handle()).to(out);
    } else if (auto* g = tt.group()) {
      Span open = next ? Span((*next)++) : g->span_open();
      Span close = next ? Span((*next)++) : g->span_close();
      const bool defer = deferred && g->delimiter() == Delimiter::Brace;
      Record()
          .tag(defer ? Tag::Deferred : Tag::Group)
          .u8(static_cast<uint8_t>(g->delimiter()))
          .u32(span.handle())
          .u32(open.handle())
          .u32(close.handle())
          .to(out);
      if (defer) {
        deferred->emplace_back(span.handle(), g->stream());
        continue;
      }
      stack.push_back({g->stream().begin(), g->stream().end()});  // `top` is dangling now
    } else if (auto* id = tt.ident()) {
      put_text(out, Tag::Ident, span, id->text());
    } else if (auto* p = tt.punct()) {
      Record()
          .tag(Tag::Punct)
          .u32(span.handle())
          .u8(static_cast<uint8_t>(p->ch()))
          .u8(static_cast<uint8_t>(p->spacing() == Spacing::Joint ? SpacingCode::Joint
                                                                  : SpacingCode::Alone))
          .to(out);
    } else {
      put_text(out, Tag::Literal, span, tt.literal()->text());
    }
  }
}

}  // namespace

void encode_result(const TokenStream& ts, std::vector<uint8_t>& out) {
  encode_stream(ts, nullptr, out, nullptr);
}

void encode_request_stream(const TokenStream& ts, uint32_t& next, std::vector<uint8_t>& out,
                           DeferredGroups* deferred) {
  encode_stream(ts, &next, out, deferred);
}

}  // namespace tfwrap::bridge
