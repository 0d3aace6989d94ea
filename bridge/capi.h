// The C ABI between bridge/lib.rs and the C++ core (declared again, by hand,
// in bridge/wire.rs: keep the two in step).
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// A result: the bytes, and the owner that tfwrap_buffer_free releases.
struct TfwrapBuffer {
  const uint8_t* data;
  size_t len;
  void* owner;
};

// Asks the caller for the trees of the deferred group `handle` (bridge/wire.h),
// `mode` a tfwrap::bridge::LoadMode: with Whole, the nested brace groups may
// come inline too; with NotingSelf, one byte follows the stream (wire.h).
// Returns 0 and the bytes of one stream in `*data`, `*len`,
// alive until the next load or the end of the call; nonzero when they cannot
// be had. Must not unwind.
typedef int (*TfwrapLoad)(void* ctx, uint32_t handle, uint32_t mode, const uint8_t** data,
                          size_t* len);

// Expands `input` (a request of bridge/wire.h: attribute stream, item
// stream) with the macro `entry` names (tfwrap::bridge::Entry, bridge/wire.h).
// Deferred groups load through `load(load_ctx, …)`; with `load` null a request
// may hold none. Returns 0 and a result stream in `*out`; any failure inside
// is a compile error in that stream. Returns nonzero, `*out` empty, only when
// not even that could be built (out of memory). Safe to call from several
// threads at once.
int tfwrap_expand(uint32_t entry, const uint8_t* input, size_t input_len, TfwrapLoad load,
                  void* load_ctx, TfwrapBuffer* out) noexcept;

// Releases a result of tfwrap_expand; null is allowed.
void tfwrap_buffer_free(void* owner) noexcept;

}  // extern "C"
