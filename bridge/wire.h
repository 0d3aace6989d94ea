// The wire between rustc's token streams and ours: the C++ half of the byte
// format that bridge/wire.rs writes and reads (keep the two in step).
//
// A buffer is a sequence of token trees, little-endian, each starting with a
// one-byte tag; a stream ends with End, a group's contents likewise:
//
//   End                                      closes a group or the stream
//   Group   u8 delimiter, u32 span, u32 open, u32 close, trees..., End
//   Ident   u32 span, u32 len, bytes         text as written (`r#` kept)
//   Punct   u32 span, u8 char, u8 spacing    alone or joint (SpacingCode)
//   Literal u32 span, u32 len, bytes         exact source text
//   Original u32 handle                      only in results (see below)
//   Deferred u8 delimiter, u32 span, u32 open, u32 close
//                                            only in requests: a brace group
//                                            whose trees stay with the Rust half
//
// A span is a handle: 0 is the call site, any other value indexes the Rust
// half's table of the token trees (and group delimiters) it sent. A request
// is two streams, the attribute's then the item's; every token in it is
// original and its handle is its own table entry. A result is one stream: a
// token still `original` goes back as an Original reference, so rustc gets its
// very token tree back (for a group, the whole tree without its contents); a
// new token carries the handle of the span it should take.
//
// The Rust half sends brace groups deferred: rustc's bridge makes every token
// read a call, and most brace groups (function bodies) pass through unread.
// When the core looks inside one, the load callback of the call (capi.h)
// answers with the group's trees as one stream, handles numbered on from
// the table's end and nested brace groups deferred again. A walk of the whole
// tree (StreamLoader's `whole`) asks with LoadMode::Whole, and the Rust half
// sends the nested brace groups inline: one load for a body, not one per
// block in it. If that answer fails (a tree too deep, say), the group is
// asked for again as usual, so the result is what the walk would have read.
// A free function's body, which the macro reads only for a `Self`, is loaded
// NotingSelf: the Rust half looks through the nested groups itself and sends
// none, and a body without a `Self` (most of them) is walked no further.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "bridge/capi.h"
#include "syntax/error.h"
#include "syntax/tokens.h"

namespace tfwrap::bridge {

// The format's numbers. bridge/build.rs reads these enums and writes them as
// constants for bridge/wire.rs, so this is their only definition: keep each
// `enum class Name : uintN_t {` with one `Entry = value,` per line, the value
// a plain number. The mixed-site flag of a span handle is syntax::Span's
// kMixedSiteBit, read the same way from syntax/tokens.h.
enum class Tag : uint8_t {
  End = 0,
  Group = 1,
  Ident = 2,
  Punct = 3,
  Literal = 4,
  Original = 5,
  Deferred = 6,
};

// A group's delimiter byte: syntax::Delimiter's value (checked below).
enum class DelimiterCode : uint8_t {
  Parenthesis = 0,
  Brace = 1,
  Bracket = 2,
  None = 3,
};

// A punct's spacing byte.
enum class SpacingCode : uint8_t {
  Alone = 0,
  Joint = 1,
};

// What a load asks for (capi.h's TfwrapLoad). With NotingSelf, the trees
// come as with Deferred, followed by one byte: 1 when the identifier `Self`
// is anywhere in them, nested groups included, 0 when not.
enum class LoadMode : uint32_t {
  Deferred = 0,
  Whole = 1,
  NotingSelf = 2,
};

// The macro that tfwrap_expand runs (capi.h).
enum class Entry : uint32_t {
  UnsafeTargetFeature = 0,
  UnsafeTargetFeatureSpecialize = 1,
};

static_assert(static_cast<uint8_t>(syntax::Delimiter::Parenthesis) ==
              static_cast<uint8_t>(DelimiterCode::Parenthesis));
static_assert(static_cast<uint8_t>(syntax::Delimiter::Brace) ==
              static_cast<uint8_t>(DelimiterCode::Brace));
static_assert(static_cast<uint8_t>(syntax::Delimiter::Bracket) ==
              static_cast<uint8_t>(DelimiterCode::Bracket));
static_assert(static_cast<uint8_t>(syntax::Delimiter::None) ==
              static_cast<uint8_t>(DelimiterCode::None));

// Prefix of every message about a fault of tfwrap itself rather than of the
// user's code.
inline constexpr const char* kInternalError = "internal error in tfwrap: ";

// Reads bytes of a request, one stream at a time.
class Decoder {
 public:
  // Deferred groups load through `loader` (without one they are malformed);
  // `depth` groups enclose the data (a loaded group's contents).
  Decoder(const uint8_t* data, size_t len, syntax::StreamLoader* loader = nullptr,
          uint32_t depth = 0)
      : data_(data), len_(len), loader_(loader), depth_(depth) {}

  // The next stream, every token marked original. Malformed data gives an
  // internal error; groups nested deeper than kMaxNestingDepth are refused.
  syntax::Result<syntax::TokenStream> stream();
  bool at_end() const { return pos_ == len_; }

 private:
  bool read_u8(uint8_t& v);
  bool read_u32(uint32_t& v);
  // A span handle as the Rust half numbers them: never with the flag bit
  // that results use for mixed-site spans.
  bool read_span(uint32_t& v) { return read_u32(v) && (v & syntax::Span::kMixedSiteBit) == 0; }
  bool read_text(std::string_view& s);
  // The number of trees of the coming stream and of each of its groups, in
  // the order they open (as far as the data is well formed).
  std::vector<uint32_t> count_trees() const;

  const uint8_t* data_;
  size_t len_;
  size_t pos_ = 0;
  syntax::StreamLoader* loader_;
  uint32_t depth_;
};

// The loads of one call: each asks the Rust half through its callback and
// decodes the answer. The first failure is kept (a load cannot return an
// error to whoever looked inside), and the call's result becomes it.
class Fetcher final : public syntax::StreamLoader {
 public:
  Fetcher(TfwrapLoad fn, void* ctx) : fn_(fn), ctx_(ctx) {}
  bool load(uint32_t key, uint32_t depth, bool whole, syntax::TokenStream& out,
            std::optional<bool>* self) override;
  const std::optional<syntax::Error>& failure() const { return failure_; }

 private:
  // One ask of the callback, decoded into `out`; the reason if it failed.
  // With NotingSelf, what the answer's last byte tells goes into `*self`.
  std::optional<syntax::Error> fetch(uint32_t key, uint32_t depth, LoadMode mode,
                                     syntax::TokenStream& out, std::optional<bool>* self);

  TfwrapLoad fn_;
  void* ctx_;
  std::optional<syntax::Error> failure_;
};

// Appends `ts` to `out` as a result stream (ending in End).
void encode_result(const syntax::TokenStream& ts, std::vector<uint8_t>& out);

// Appends `ts` to `out` as one stream of a request, numbered as the Rust half
// numbers it: from `next` on, in source order, a handle per tree and two more
// for a group's delimiters. With `deferred`, brace groups go as Deferred, as
// the Rust half sends them, and each one's handle and trees are appended
// there. The macro's requests come from bridge/wire.rs; this is for tests
// and tools that drive the C ABI.
using DeferredGroups = std::vector<std::pair<uint32_t, syntax::TokenStream>>;
void encode_request_stream(const syntax::TokenStream& ts, uint32_t& next, std::vector<uint8_t>& out,
                           DeferredGroups* deferred = nullptr);

}  // namespace tfwrap::bridge
