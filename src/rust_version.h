// The Rust version the output is for: the build script passes that of the
// rustc that loads the macro; elsewhere (tools, tests) the newest.
#pragma once

#ifndef TFWRAP_RUST_MINOR
#define TFWRAP_RUST_MINOR 999
#endif

namespace tfwrap {
inline constexpr int kRustMinor = TFWRAP_RUST_MINOR;
}  // namespace tfwrap
