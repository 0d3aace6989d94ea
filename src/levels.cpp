// The x86-64 levels, from the table that scripts/gen_levels.py writes from
// rustc's own output.
#include "src/levels.h"

#include <climits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tfwrap {

namespace {

// Resolves a level name to target features by linear scans over one constant table with a row per
// level and feature. `x86_level` rejects unknown names first, then compares the level with its
// predecessor to decide between an error and appending.
struct LevelRow {
  std::string_view level;
  std::string_view feature;
  int since;
};

constexpr LevelRow kLevelRows[] = {
#define TFWRAP_X86_LEVEL(level, feature, since) {level, feature, since},
#include "src/x86_levels.def"
#undef TFWRAP_X86_LEVEL
};

// The level listed before `level`, or an empty view for the first.
std::string_view level_below(std::string_view level) {
  // Row order matters: a level's rows must be adjacent and follow those of the level beneath it,
  // or the wrong predecessor is returned.
  std::string_view below;
  for (const LevelRow& row : kLevelRows) {
    if (row.level == level) return below;
    below = row.level;
  }
  return {};
}

bool has_level_name(std::string_view level) {
  for (const LevelRow& row : kLevelRows)
    if (row.level == level) return true;
  return false;
}

bool level_has_feature(std::string_view level, std::string_view feature) {
  for (const LevelRow& row : kLevelRows)
    if (row.level == level && row.feature == feature) return true;
  return false;
}

}  // namespace

syntax::Result<bool> x86_level(std::string_view piece, int minor, syntax::Span at,
                               std::vector<std::string>& features) {
  if (!has_level_name(piece)) return false;
  const std::string_view below = level_below(piece);
  int since = INT_MAX;  // of the first feature that the level adds
  bool adds = false;
  for (const LevelRow& row : kLevelRows) {
    if (row.level != piece) continue;
    // Inherited features don't count, since an older compiler accepting only those would silently
    // get the lower level. The first level has no predecessor, so all its rows count.
    const bool added = below.empty() || !level_has_feature(below, row.feature);
    if (added && row.since < since) since = row.since;
    adds = adds || (added && row.since <= minor);
  }
  // If the added features have `since` 27 and 89, minor 20 fails naming 1.27, while minor 50
  // passes with only the first.
  if (!adds) {
    std::string message = "`";
    message += piece;
    message += "` needs Rust 1.";
    message += std::to_string(since);
    message += " or newer, the first that accepts its target features (this is Rust 1.";
    message += std::to_string(minor);
    message += ')';
    return syntax::Error(std::move(message), at);
  }
  // Inherited rows are appended too.
  for (const LevelRow& row : kLevelRows)
    if (row.level == piece && row.since <= minor) features.emplace_back(row.feature);
  return true;
}

}  // namespace tfwrap
