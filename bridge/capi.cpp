// The C ABI that bridge/lib.rs calls: one expansion per call, byte buffers in
// and out. Nothing escapes it: every exception and every malformed input ends
// as a result stream holding a compile error, because a C++ exception or an
// abort inside rustc would take the user's whole build down.
#include "bridge/capi.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "bridge/wire.h"
#include "src/lib.h"
#include "src/refusals.h"

namespace {

using tfwrap::bridge::Entry;
using tfwrap::syntax::Error;
using tfwrap::syntax::Span;
using tfwrap::syntax::TokenStream;

TokenStream internal_error(const char* what) {
  return tfwrap::to_compile_error(
      Error(std::string(tfwrap::bridge::kInternalError) + what, Span::call_site()));
}

TokenStream expand(uint32_t entry, const uint8_t* input, size_t input_len,
                   tfwrap::bridge::Fetcher* fetch) {
  tfwrap::bridge::Decoder in(input, input_len, fetch);
  auto attr = in.stream();
  if (!attr.ok()) return tfwrap::to_compile_error(attr.error());
  auto item = in.stream();
  if (!item.ok()) return tfwrap::to_compile_error(item.error());
  if (!in.at_end() || entry > static_cast<uint32_t>(Entry::UnsafeTargetFeatureSpecialize)) {
    return internal_error("malformed request from the compiler");
  }
  if (entry == static_cast<uint32_t>(Entry::UnsafeTargetFeature))
    return tfwrap::unsafe_target_feature(*attr, *item);
  return tfwrap::unsafe_target_feature_specialize(*attr, *item);
}

// The result buffer, owned here until it is handed to the caller: a holder
// of our own, because <memory> costs a unity file more to parse than all
// of our headers.
class ResultBytes {
 public:
  ResultBytes() : bytes_(new std::vector<uint8_t>()) {}
  ResultBytes(const ResultBytes&) = delete;
  ResultBytes& operator=(const ResultBytes&) = delete;
  ~ResultBytes() { delete bytes_; }
  std::vector<uint8_t>& operator*() const { return *bytes_; }
  std::vector<uint8_t>* release() {
    std::vector<uint8_t>* b = bytes_;
    bytes_ = nullptr;
    return b;
  }

 private:
  std::vector<uint8_t>* bytes_;
};

}  // namespace

int tfwrap_expand(uint32_t entry, const uint8_t* input, size_t input_len, TfwrapLoad load,
                  void* load_ctx, TfwrapBuffer* out) noexcept {
  if (out == nullptr) return 1;
  *out = TfwrapBuffer{nullptr, 0, nullptr};
  try {
    ResultBytes owner;
    std::vector<uint8_t>& bytes = *owner;
    // The call's token text: every stream of the call is gone before it.
    tfwrap::syntax::TokenArena texts;
    tfwrap::syntax::TokenArena::Scope text_scope(texts);
    // Outlives every stream of the call: encoding the result may load too.
    tfwrap::bridge::Fetcher fetch(load, load_ctx);
    try {
      {
        TokenStream result = expand(entry, input, input_len, load ? &fetch : nullptr);
        bytes.reserve(result.size() * 8 + 16);
        tfwrap::bridge::encode_result(result, bytes);
      }
      // Whatever was made from a group that could not be read is left out.
      if (fetch.failure()) {
        bytes.clear();
        tfwrap::bridge::encode_result(tfwrap::to_compile_error(*fetch.failure()), bytes);
      }
    } catch (const std::bad_alloc&) {
      bytes.clear();
      tfwrap::bridge::encode_result(internal_error("out of memory"), bytes);
    } catch (const std::exception& e) {
      bytes.clear();
      tfwrap::bridge::encode_result(internal_error(e.what()), bytes);
    } catch (...) {
      bytes.clear();
      tfwrap::bridge::encode_result(internal_error("unknown exception"), bytes);
    }
    out->data = bytes.data();
    out->len = bytes.size();
    out->owner = owner.release();
    return 0;
  } catch (...) {
    *out = TfwrapBuffer{nullptr, 0, nullptr};
    return 1;
  }
}

void tfwrap_buffer_free(void* owner) noexcept { delete static_cast<std::vector<uint8_t>*>(owner); }
