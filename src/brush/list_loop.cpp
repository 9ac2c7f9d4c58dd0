// The List loop: texture names from polygon headers, found by their letter B and read in
// place.

#include <algorithm>

#include "brush/brush_loops.hpp"
#include "brush/polygon_list.hpp"
#include "brush/texture_index.hpp"
#include "platform/ascii.hpp"

namespace qorvel {

namespace {

/// Hands `take` the texture name of each polygon header of `source`; only lines that can
/// be headers are taken apart.
template <typename Take>
void TakeHeaderNames(LineFile& source, Take&& take, ProgressReport progress) {
  const auto header = [&](std::string_view line) {
    if (ClassifyPolygonLine(line) == PolygonLineClass::PolygonHeader) {
      take(ExtractTextureName(line));
    }
  };
  // The header's letter in either case: only those lines can be headers.
  constexpr EitherByte kHeaderLetters{
      polygon_keys::kHeaderLetter, static_cast<char>(polygon_keys::kHeaderLetter | kAsciiCaseBit)};
  source.TakeLinesWithByteAt(polygon_keys::kHeaderLetterColumn, kHeaderLetters, header,
                             [&] { progress(source.BytesRead()); });
}

}  // namespace

int ListTextureNames(LineFile& source, std::span<Line> names,
                     FunctionRef<void(int place, std::string_view name)> entered,
                     ProgressReport progress) {
  const int capacity = static_cast<int>(names.size());
  int count = 0;
  for (Line& name : names) name.Clear();
  const auto take = [&](std::string_view name) {
    if (std::any_of(names.begin(), names.end(), [&](const Line& slot) { return slot == name; })) {
      return;
    }
    entered(count + 1, name);
    if (count < capacity) ++count;
    names[static_cast<std::size_t>(count) - 1] = name;
  };
  TakeHeaderNames(source, take, progress);
  return count;
}

void ListEveryTextureName(LineFile& source, std::vector<Line>& names, ProgressReport progress) {
  names.clear();
  TextureIndex index;
  index.Build(names);
  const auto take = [&](std::string_view name) {
    if (name.empty() || index.Find(name, names) != 0) return;
    names.emplace_back(name);
    index.Add(names, static_cast<int>(names.size()));
  };
  TakeHeaderNames(source, take, progress);
}

}  // namespace qorvel
