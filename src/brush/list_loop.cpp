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
  const auto take = [&](std::string_view line, bool) {
    if (ClassifyPolygonLine(line) != PolygonLineClass::PolygonHeader) return true;
    const std::string_view name = ExtractTextureName(line);
    if (std::any_of(names.begin(), names.end(), [&](const Line& slot) { return slot == name; })) {
      return true;
    }
    entered(count + 1, name);
    if (count < kMaxTextures) ++count;
    names[count - 1] = name;
    return true;
  };
  // The lines of a block go by in one call; the one at its edge comes by itself.
  std::string_view line;
  do {
    source.TakeLinesInBlock(take);
    progress(source.BytesRead());
  } while (source.NextView(line) && take(line, source.LastLineExact()));
  return count;
}

}  // namespace qorvel
