// The source map: files and byte-range spans. A span costs one small record;
// line and column are only worked out when asked for, from the file's line starts.
#include "syntax/source_map.h"

#include <algorithm>
#include <iterator>

namespace tfwrap::syntax {

// Seeding a run means `runs_.back()` exists for the first `make_span`, and a look-up finds a run
// at or before any handle. The call site then takes handle 0 before any file is added, so spans
// made for files start at handle 1.
SourceMap::SourceMap() {
  runs_.push_back(Run{0, 0});
  make_span(0, 0, 0);  // the call site
}

uint32_t SourceMap::add_file(std::string name, std::string_view text) {
  File f;
  f.name = std::move(name);
  f.text.assign(text);
  f.line_starts.push_back(0);
  for (size_t i = 0; i < f.text.size(); ++i)
    if (f.text[i] == '\n') f.line_starts.push_back(static_cast<uint32_t>(i + 1));
  files_.push_back(std::move(f));
  return static_cast<uint32_t>(files_.size() - 1);
}

Span SourceMap::make_span(uint32_t file, uint32_t lo, uint32_t hi) {
  const uint32_t handle = count_++;
  // A run is recorded only when the file changes, so consecutive spans in one file share a single
  // entry.
  if (runs_.back().file != file) runs_.push_back(Run{handle, file});
  const uint32_t i = handle & kChunkMask;
  if (i == 0) chunks_.emplace_back();
  Chunk& c = chunks_.back();
  uint32_t& base = c.base[i >> kBlockBits];
  // The first span of a block sets its base, so its own offset is 0. If it starts at 1000, a later
  // span [990, 1300) stores offset -10, and its length of 310 sends its end to `long_`.
  if ((i & ((1u << kBlockBits) - 1)) == 0) base = lo;
  const int64_t off = int64_t(lo) - base;
  // The lower bound is strict because `kFar` itself marks an entry in `far_`. Handles only grow,
  // so appending keeps `far_` and `long_` sorted for the binary searches.
  if (off > kFar && off <= 0x7FFF) {
    c.off[i] = static_cast<int16_t>(off);
  } else {
    c.off[i] = kFar;
    far_.emplace_back(handle, lo);
  }
  // An end before the start also goes to `long_`, so it is kept as given and the subtraction
  // cannot wrap.
  if (hi >= lo && hi - lo < kLong) {
    c.len[i] = static_cast<uint8_t>(hi - lo);
  } else {
    c.len[i] = kLong;
    long_.emplace_back(handle, hi);
  }
  return Span(handle);
}

// The span's file and bytes; the handle is one this map made.
SourceMap::Range SourceMap::range(uint32_t handle) const {
  // This finds the first run that begins after the handle; the one before it holds the handle.
  // With runs starting at 0 and 50, handle 49 falls in the first and 50 in the second.
  auto run = std::upper_bound(runs_.begin(), runs_.end(), handle,
                              [](uint32_t h, const Run& r) { return h < r.first; });
  const uint32_t lo = lo_of(handle);
  const uint8_t len = chunks_[handle >> kChunkBits].len[handle & kChunkMask];
  uint32_t hi = lo + len;
  if (len == kLong) {
    auto it = std::lower_bound(
        long_.begin(), long_.end(), handle,
        [](const std::pair<uint32_t, uint32_t>& e, uint32_t h) { return e.first < h; });
    hi = it->second;
  }
  return Range{std::prev(run)->file, lo, hi};
}

uint32_t SourceMap::lo_of(uint32_t handle) const {
  const Chunk& c = chunks_[handle >> kChunkBits];
  const uint32_t i = handle & kChunkMask;
  const int16_t off = c.off[i];
  // A negative offset wraps in unsigned arithmetic and still gives the right start: 1000 and -10
  // make 990.
  if (off != kFar) return c.base[i >> kBlockBits] + off;
  auto it = std::lower_bound(
      far_.begin(), far_.end(), handle,
      [](const std::pair<uint32_t, uint32_t>& e, uint32_t h) { return e.first < h; });
  return it->second;
}

namespace {
const std::string kNoFile;
}

// Handles that this map did not make (call site, or out of range) resolve to
// no file and position 0, never to someone else's memory.
const std::string& SourceMap::file_name(Span s) const {
  s = s.location();
  if (s.is_call_site() || s.handle() >= spans()) return kNoFile;
  return files_[range(s.handle()).file].name;
}

uint32_t SourceMap::file_of(Span s) const {
  s = s.location();
  // The call site needs no check of its own, as its record holds file 0 and bytes 0 to 0. A result
  // of 0 therefore does not tell the first file from no file.
  return s.handle() < spans() ? range(s.handle()).file : 0;
}
uint32_t SourceMap::lo(Span s) const {
  s = s.location();
  return s.handle() < spans() ? lo_of(s.handle()) : 0;
}
uint32_t SourceMap::hi(Span s) const {
  s = s.location();
  return s.handle() < spans() ? range(s.handle()).hi : 0;
}

LineCol SourceMap::start(Span s) const {
  s = s.location();
  if (s.is_call_site() || s.handle() >= spans()) return LineCol{};
  const Range r = range(s.handle());
  return position(r.file, r.lo);
}

LineCol SourceMap::end(Span s) const {
  s = s.location();
  if (s.is_call_site() || s.handle() >= spans()) return LineCol{};
  const Range r = range(s.handle());
  return position(r.file, r.hi);
}

std::string_view SourceMap::source_text(Span s) const {
  s = s.location();
  if (s.is_call_site() || s.handle() >= spans()) return {};
  const Range r = range(s.handle());
  const std::string& text = files_[r.file].text;
  // `substr` throws when the start is past the end of the text, but cuts an end that is too far.
  if (r.lo > text.size() || r.hi < r.lo) return {};
  return std::string_view(text).substr(r.lo, r.hi - r.lo);
}

std::string_view SourceMap::line_text(uint32_t file, uint32_t line) const {
  if (file >= files_.size()) return {};
  const File& f = files_[file];
  if (line == 0 || line > f.line_starts.size()) return {};
  size_t lo = f.line_starts[line - 1];
  size_t hi = line < f.line_starts.size() ? f.line_starts[line] - 1 : f.text.size();
  if (hi > lo && f.text[hi - 1] == '\r') --hi;
  return std::string_view(f.text).substr(lo, hi - lo);
}

LineCol SourceMap::position(uint32_t file, uint32_t byte) const {
  const File& f = files_[file];
  byte = std::min<uint32_t>(byte, static_cast<uint32_t>(f.text.size()));
  auto it = std::upper_bound(f.line_starts.begin(), f.line_starts.end(), byte);
  uint32_t line = static_cast<uint32_t>(it - f.line_starts.begin());
  uint32_t col = 0;
  // Columns count code points: every byte that is not a UTF-8 continuation byte.
  for (uint32_t i = f.line_starts[line - 1]; i < byte; ++i)
    if ((static_cast<unsigned char>(f.text[i]) & 0xC0) != 0x80) ++col;
  return LineCol{line, col};
}

}  // namespace tfwrap::syntax
