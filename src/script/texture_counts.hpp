#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "platform/line.hpp"
#include "platform/line_file.hpp"
#include "script/texture_table.hpp"

// What `--list --counts` adds to each texture: how many polygons it has and how much of the
// file they take, so that a script can choose an ORDER by size.

namespace qorvel::script {

struct TextureCount {
  std::size_t polygons = 0;
  std::size_t bytes = 0;  ///< as the file holds them, line ends included
};

/// Counts the polygons of each texture of `table` in `source`, open for reading at its first
/// line, as a split meets them: a polygon runs from its header line to the first end line
/// after it, and counts when that end line comes before another header, the end-of-list line
/// and the end of the text. Its bytes are those from the start of the header line to the end
/// of the end line. One entry per listed slot, in table order.
std::vector<TextureCount> CountPolygons(LineFile& source, const TextureTable& table);

/// What `--list --counts` prints: a TableLine per slot with "\tPOLYGONS\tBYTES" before its
/// line feed.
std::string CountedTableText(std::span<const Line> names, std::span<const TextureCount> counts);

}  // namespace qorvel::script
