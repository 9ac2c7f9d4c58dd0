#include "script/texture_counts.hpp"

#include <string_view>

#include "brush/polygon_list.hpp"
#include "brush/texture_index.hpp"
#include "script/printed_name.hpp"

namespace qorvel::script {

namespace {

/// The polygon being read: its slot (0 for none), where its header line starts, and whether
/// its end line has come.
struct OpenPolygon {
  int slot = 0;
  std::size_t start = 0;
  bool ended = false;
};

}  // namespace

std::vector<TextureCount> CountPolygons(LineFile& source, const TextureTable& table) {
  std::vector<TextureCount> counts(static_cast<std::size_t>(table.count));
  TextureIndex index;
  index.Build(table.listed());
  OpenPolygon polygon;
  std::string_view line;
  for (;;) {
    // AtEnd passes the LF of a CR that closed the last read block, so the offset is where
    // the next line starts, or the end of the text.
    const bool more = !source.AtEnd();
    const std::size_t offset = source.BytesRead();
    if (polygon.ended) {
      TextureCount& count = counts[static_cast<std::size_t>(polygon.slot) - 1];
      ++count.polygons;
      count.bytes += offset - polygon.start;
      polygon = {};
    }
    if (!more || !source.NextView(line)) break;
    switch (ClassifyPolygonLine(line)) {
      case PolygonLineClass::PolygonHeader:
        polygon = {index.Find(ExtractTextureName(line), table.listed()), offset, false};
        break;
      case PolygonLineClass::PolygonEnd:
        polygon.ended = polygon.slot != 0;
        break;
      case PolygonLineClass::ListEnd:
        return counts;
      case PolygonLineClass::PolygonBody:
      case PolygonLineClass::OtherLine:
        break;
    }
  }
  return counts;
}

std::string CountedTableText(std::span<const Line> names, std::span<const TextureCount> counts) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string line = TableLine(static_cast<int>(i) + 1, names[i].view());
    line.insert(line.size() - 1,
                '\t' + std::to_string(counts[i].polygons) + '\t' + std::to_string(counts[i].bytes));
    text += line;
  }
  return text;
}

}  // namespace qorvel::script
