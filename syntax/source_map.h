// The source map: what a lexer span handle means (file, byte range, line and
// column). Handle 0 is the call site, which has no position.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "syntax/tokens.h"

namespace tfwrap::syntax {

struct LineCol {
  uint32_t line = 0;    // 1-based
  uint32_t column = 0;  // 0-based, in characters (UTF-8 code points), as rustc's proc_macro reports
};

class SourceMap {
 public:
  SourceMap();

  // Registers a file's text (kept for line/column look-ups); returns its id.
  uint32_t add_file(std::string name, std::string_view text);
  // A new span covering bytes [lo, hi) of a file.
  Span make_span(uint32_t file, uint32_t lo, uint32_t hi);

  bool is_call_site(Span s) const { return s.is_call_site(); }
  const std::string& file_name(Span s) const;
  uint32_t file_of(Span s) const;
  uint32_t lo(Span s) const;
  uint32_t hi(Span s) const;
  LineCol start(Span s) const;
  LineCol end(Span s) const;
  std::string_view source_text(Span s) const;
  // The text of a whole line (1-based) of the file, without its newline.
  std::string_view line_text(uint32_t file, uint32_t line) const;

 private:
  struct File {
    std::string name;
    std::string text;
    std::vector<uint32_t> line_starts;
  };
  struct Run {
    uint32_t first;  // the spans from this handle on are in `file`
    uint32_t file;
  };
  // What a lexer makes is mostly short spans in one file, in the order of
  // the text, held in 3 bytes each: the start as an offset from the start of
  // the first span of its block of 2^kBlockBits handles (kFar: the start is
  // in `far_`; a group's whole span, made at its close, mostly counts back),
  // and the length (kLong: the end is in `long_`, as for most groups whole).
  // In chunks of 2^kChunkBits spans, so that a large file's spans are never
  // copied to grow nor held twice, and a new span costs a few stores.
  static constexpr uint8_t kLong = 0xFF;
  static constexpr int16_t kFar = -0x8000;
  static constexpr uint32_t kBlockBits = 6;
  static constexpr uint32_t kChunkBits = 12;
  static constexpr uint32_t kChunkMask = (1u << kChunkBits) - 1;
  struct Chunk {
    uint32_t base[1u << (kChunkBits - kBlockBits)];  // each block's first start
    int16_t off[1u << kChunkBits];
    uint8_t len[1u << kChunkBits];
  };
  struct Range {
    uint32_t file, lo, hi;
  };
  Range range(uint32_t handle) const;
  uint32_t lo_of(uint32_t handle) const;
  size_t spans() const { return count_; }
  LineCol position(uint32_t file, uint32_t byte) const;
  std::vector<File> files_;
  std::vector<Run> runs_;
  std::deque<Chunk> chunks_;  // span 0 is the call site
  uint32_t count_ = 0;
  std::vector<std::pair<uint32_t, uint32_t>> far_;   // (handle, start), by handle
  std::vector<std::pair<uint32_t, uint32_t>> long_;  // (handle, end), by handle
};

}  // namespace tfwrap::syntax
