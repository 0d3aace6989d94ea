// Fuzz target: the C ABI on arbitrary bytes. The first byte picks the entry
// (0, 1, or an unknown one), the rest is the request. The call always
// returns a well-formed result stream, and every handle in it names a span
// or token tree that the request carried (or the call site), since the Rust
// half resolves them in its table of the request's tokens. A well-formed
// request is sent again with its brace groups deferred, as bridge/wire.rs
// sends them: the same holds of what was sent and loaded, and that call
// refuses nothing that the first accepted.
#include "bridge/capi.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "bridge/wire.h"
#include "fuzz/check.h"
#include "syntax/token_walk.h"

namespace {

using tfwrap::bridge::Tag;
using tfwrap::fuzz::fail;

struct Reader {
  const uint8_t* p;
  size_t n;
  size_t pos = 0;
  uint8_t u8() {
    if (pos >= n) fail("result stream cut short");
    return p[pos++];
  }
  uint32_t u32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{u8()} << (8 * i);
    return v;
  }
  std::string_view text() {
    uint32_t len = u32();
    if (len == 0) fail("empty text in a result");
    if (n - pos < len) fail("result text cut short");
    pos += len;
    return {reinterpret_cast<const char*>(p + pos - len), len};
  }
};

// Walks a result stream; `in` is null when the request itself was malformed,
// and the result must then be a compile error.
// Returns whether the result holds a compile error.
bool check_result(const uint8_t* data, size_t len, const tfwrap::fuzz::InputIndex* in) {
  if (data == nullptr || len == 0) fail("empty result");
  Reader r{data, len};
  size_t depth = 1;
  bool rejected = false;
  auto span = [&](uint32_t h) {
    if (in && !in->has_span(tfwrap::syntax::Span(h))) fail("result span handle not in the request");
  };
  while (depth > 0) {
    switch (static_cast<Tag>(r.u8())) {
      case Tag::End: --depth; break;
      case Tag::Group:
        if (r.u8() > 3) fail("bad delimiter in a result");
        span(r.u32());
        span(r.u32());
        span(r.u32());
        ++depth;
        break;
      case Tag::Ident: {
        span(r.u32());
        rejected |= r.text() == "compile_error";
        break;
      }
      case Tag::Punct:
        span(r.u32());
        if (r.u8() == 0) fail("NUL punctuation in a result");
        if (r.u8() > 1) fail("bad spacing in a result");
        break;
      case Tag::Literal:
        span(r.u32());
        r.text();
        break;
      case Tag::Original: {
        uint32_t h = r.u32();
        if (h == 0) fail("original reference to the call site");
        if (in && !in->has_tree_span(tfwrap::syntax::Span(h)))
          fail("original reference names no token tree of the request");
        break;
      }
      default: fail("unknown tag in a result");
    }
  }
  if (r.pos != len) fail("bytes after the end of a result");
  if (!in && !rejected) fail("malformed request not rejected with a compile error");
  return rejected;
}

// The Rust half's side of a deferred call: the groups it holds back, and
// every stream it sent (the request's and each load's), for the index.
struct Sender {
  std::map<uint32_t, tfwrap::syntax::TokenStream> groups;
  std::vector<std::vector<uint8_t>> sent;
  uint32_t next = 1;

  void send(const tfwrap::syntax::TokenStream& ts, std::vector<uint8_t>& out, bool whole = false) {
    tfwrap::bridge::DeferredGroups deferred;
    tfwrap::bridge::encode_request_stream(ts, next, out, whole ? nullptr : &deferred);
    for (auto& [handle, trees] : deferred) groups.emplace(handle, std::move(trees));
  }
  // A whole tree is sent inline, as bridge/wire.rs sends it.
  static int load(void* ctx, uint32_t handle, uint32_t mode, const uint8_t** data, size_t* len) {
    auto& self = *static_cast<Sender*>(ctx);
    auto it = self.groups.find(handle);
    if (it == self.groups.end()) fail("load of a handle that names no deferred group");
    if (mode > static_cast<uint32_t>(tfwrap::bridge::LoadMode::NotingSelf))
      fail("load of no known mode");
    const tfwrap::syntax::TokenStream trees = it->second;
    self.sent.emplace_back();
    self.send(trees, self.sent.back(),
              mode == static_cast<uint32_t>(tfwrap::bridge::LoadMode::Whole));
    if (mode == static_cast<uint32_t>(tfwrap::bridge::LoadMode::NotingSelf)) {
      auto is_self = [](const tfwrap::syntax::TokenStream& s, size_t i) {
        return s[i].is_ident("Self");
      };
      const bool held =
          tfwrap::syntax::find_at_any_depth(trees, tfwrap::syntax::Braces::Enter, is_self);
      self.sent.back().push_back(held ? 1 : 0);
    }
    *data = self.sent.back().data();
    *len = self.sent.back().size();
    return 0;
  }
};

// Never asked: an index walk reads deferred groups as empty.
struct NoLoads final : tfwrap::syntax::StreamLoader {
  bool load(uint32_t, uint32_t, bool, tfwrap::syntax::TokenStream&, std::optional<bool>*) override {
    return false;
  }
};

void check_deferred(uint32_t entry, const tfwrap::syntax::TokenStream& attr,
                    const tfwrap::syntax::TokenStream& item, bool eager_rejected) {
  Sender sender;
  sender.sent.emplace_back();
  sender.send(attr, sender.sent.back());
  sender.send(item, sender.sent.back());
  const std::vector<uint8_t> request = sender.sent.back();
  TfwrapBuffer out{};
  if (tfwrap_expand(entry, request.data(), request.size(), &Sender::load, &sender, &out) != 0)
    fail("tfwrap_expand failed");
  NoLoads none;
  tfwrap::fuzz::InputIndex index;
  std::vector<tfwrap::syntax::TokenStream> keep;
  for (size_t i = 0; i < sender.sent.size(); ++i) {
    tfwrap::bridge::Decoder d(sender.sent[i].data(), sender.sent[i].size(), &none);
    for (int n = i == 0 ? 2 : 1; n > 0; --n) {
      auto ts = d.stream();
      if (!ts) fail("a stream that was sent does not decode");
      keep.push_back(std::move(*ts));
      index.add(keep.back());
    }
  }
  if (check_result(out.data, out.len, &index) && !eager_rejected)
    fail("deferred groups made a compile error of what the request sent whole expands");
  tfwrap_buffer_free(out.owner);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // This input's token text, freed with it, as rustc's call frees its own.
  tfwrap::syntax::TokenArena texts;
  tfwrap::syntax::TokenArena::Scope text_scope(texts);
  if (size == 0) return 0;
  const uint32_t entry = data[0] % 3;
  const uint8_t* request = data + 1;
  const size_t request_len = size - 1;

  // The request as the core reads it, to know which handles it carried.
  tfwrap::bridge::Decoder dec(request, request_len);
  auto attr = dec.stream();
  tfwrap::fuzz::InputIndex index;
  bool well_formed = false;
  tfwrap::syntax::TokenStream item_tokens;
  if (attr) {
    auto item = dec.stream();
    if (item && dec.at_end()) {
      index.add(*attr);
      index.add(*item);
      item_tokens = *item;
      well_formed = true;
    }
  }

  TfwrapBuffer out{};
  if (tfwrap_expand(entry, request, request_len, nullptr, nullptr, &out) != 0)
    fail("tfwrap_expand failed");
  const bool rejected = check_result(out.data, out.len, well_formed ? &index : nullptr);
  if (well_formed) check_deferred(entry, *attr, item_tokens, rejected);
  // Nothing carries over between calls: the same request, the same result.
  TfwrapBuffer again{};
  if (tfwrap_expand(entry, request, request_len, nullptr, nullptr, &again) != 0 ||
      again.len != out.len || !std::equal(out.data, out.data + out.len, again.data))
    fail("a second call gave another result");
  tfwrap_buffer_free(again.owner);
  tfwrap_buffer_free(out.owner);
  return 0;
}
