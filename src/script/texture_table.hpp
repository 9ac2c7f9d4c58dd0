#pragma once

#include <span>
#include <vector>

#include "platform/line.hpp"
#include "platform/line_file.hpp"

namespace qorvel::script {

/// The texture table of a script, which has no screen's eight slots to fill: every texture
/// the brush names, in order of first appearance.
struct TextureTable {
  /// The names in slots 1 to count, then one empty slot: the room a table that is never
  /// full has, which a polygon with an empty texture name matches, so it goes to no work
  /// file (as into an empty slot of the screen's table).
  std::vector<Line> slots;
  int count = 0;  ///< textures listed

  std::span<Line> listed() { return {slots.data(), static_cast<std::size_t>(count)}; }
  std::span<const Line> listed() const { return {slots.data(), static_cast<std::size_t>(count)}; }
  /// The name in slot `slot`, 1 to count.
  const Line& operator[](int slot) const { return slots[static_cast<std::size_t>(slot) - 1]; }
};

/// Lists every texture of `source`, open for reading.
void ReadTextureTable(LineFile& source, TextureTable& table);

}  // namespace qorvel::script
