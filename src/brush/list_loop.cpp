// The List loop: texture names from polygon headers, found by their letter B and read in
// place.

#include <algorithm>

#include "brush/brush_loops.hpp"
#include "brush/polygon_list.hpp"

namespace qorvel {

int ListTextureNames(LineFile& source, std::span<Line, kMaxTextures> names,
                     FunctionRef<void(int place, std::string_view name)> entered,
                     ProgressReport progress) {
  int count = 0;
  for (Line& name : names) name.Clear();
  const auto take = [&](std::string_view line) {
    if (ClassifyPolygonLine(line) != PolygonLineClass::PolygonHeader) return;
    const std::string_view name = ExtractTextureName(line);
    if (std::any_of(names.begin(), names.end(), [&](const Line& slot) { return slot == name; })) {
      return;
    }
    entered(count + 1, name);
    if (count < kMaxTextures) ++count;
    names[count - 1] = name;
  };
  // Only lines that can be headers are taken apart.
  source.TakeLinesWithLetterAt(polygon_keys::kHeaderLetterColumn, polygon_keys::kHeaderLetter, take,
                               [&] { progress(source.BytesRead()); });
  return count;
}

}  // namespace qorvel
