// The x86-64 levels, from the table that scripts/gen_levels.py writes from
// rustc's own output.
#include "src/levels.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace tfwrap {

namespace {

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
  std::string_view below;
  for (const LevelRow& row : kLevelRows) {
    if (row.level == level) return below;
    below = row.level;
  }
  return {};
}

bool has_level_name(std::string_view level) {
  return std::any_of(std::begin(kLevelRows), std::end(kLevelRows),
                     [&](const LevelRow& row) { return row.level == level; });
}

bool level_has_feature(std::string_view level, std::string_view feature) {
  return std::any_of(std::begin(kLevelRows), std::end(kLevelRows), [&](const LevelRow& row) {
    return row.level == level && row.feature == feature;
  });
}

}  // namespace

std::optional<syntax::Result<std::vector<std::string>>> x86_level(std::string_view piece, int minor,
                                                                  syntax::Span at) {
  if (!has_level_name(piece)) return std::nullopt;
  const std::string_view below = level_below(piece);
  std::vector<std::string> features;
  int since = INT_MAX;  // of the first feature that the level adds
  bool adds = false;
  for (const LevelRow& row : kLevelRows) {
    if (row.level != piece) continue;
    const bool added = below.empty() || !level_has_feature(below, row.feature);
    if (added) since = std::min(since, row.since);
    if (row.since > minor) continue;
    features.emplace_back(row.feature);
    adds = adds || added;
  }
  if (!adds)
    return syntax::Result<std::vector<std::string>>(
        syntax::Error("`" + std::string(piece) + "` needs Rust 1." + std::to_string(since) +
                          " or newer, the first that accepts its target features (this is Rust 1." +
                          std::to_string(minor) + ")",
                      at));
  return syntax::Result<std::vector<std::string>>(std::move(features));
}

}  // namespace tfwrap
