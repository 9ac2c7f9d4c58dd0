// The List loop: texture names from polygon headers, read in place.

#include <algorithm>

#include "brush/brush_loops.hpp"
#include "brush/polygon_list.hpp"

namespace qorvel {

int ListTextureNames(LineFile& source, std::span<Line, kMaxTextures> names,
                     FunctionRef<void(int place, std::string_view name)> entered,
                     ProgressReport progress) {
  int count = 0;
  for (Line& name : names) name.Clear();
  std::string_view line;
  for (unsigned lines = 1; source.NextView(line); ++lines) {
    if (lines % kLinesPerReport == 0) progress(source.BytesRead());
    if (ClassifyPolygonLine(line) != PolygonLineClass::PolygonHeader) continue;
    const std::string_view name = ExtractTextureName(line);
    if (std::any_of(names.begin(), names.end(), [&](const Line& slot) { return slot == name; })) {
      continue;
    }
    entered(count + 1, name);
    if (count < kMaxTextures) ++count;
    names[count - 1] = name;
  }
  return count;
}

}  // namespace qorvel
