#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/line.hpp"

namespace qorvel {

/// What a line of a polygon list is, told by its first six characters alone.
enum class PolygonLineClass { PolygonHeader, PolygonBody, PolygonEnd, ListEnd, OtherLine };

namespace polygon_keys {

// The class of a line is told by its first six characters, letters a to z taken as capitals.
inline constexpr std::size_t kKeyLength = 6;

// A key as a word to compare the line's first six bytes with in one step: a letter's case bit
// is masked off (only the two cases of that letter give the capital then), every other byte
// must be equal.
struct Key {
  uint64_t value = 0;
  uint64_t mask = 0;
  PolygonLineClass kind;
};

constexpr Key MakeKey(std::string_view text, PolygonLineClass kind) {
  Key key{0, 0, kind};
  for (std::size_t i = 0; i < kKeyLength; ++i) {
    const bool letter = text[i] >= 'A' && text[i] <= 'Z';
    key.value |= uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
    key.mask |= uint64_t{letter ? 0xDFu : 0xFFu} << (8 * i);
  }
  return key;
}

inline constexpr Key kKeys[] = {
    MakeKey("   BEG", PolygonLineClass::PolygonHeader),
    MakeKey("      ", PolygonLineClass::PolygonBody),
    MakeKey("   END", PolygonLineClass::PolygonEnd),
    MakeKey("END PO", PolygonLineClass::ListEnd),
};

// The first six bytes as a little-endian word, loaded as a four- and a two-byte word.
inline uint64_t FirstSixBytes(const char* text) {
  uint32_t head = 0;
  uint16_t tail = 0;
  std::memcpy(&head, text, sizeof head);
  std::memcpy(&tail, text + sizeof head, sizeof tail);
  return head | uint64_t{tail} << 32;
}

// Of the keys, only a header's has a letter where its B stands: a search for that letter at
// that column finds every header line and few others.
inline constexpr std::size_t kHeaderLetterColumn = 3;
inline constexpr char kHeaderLetter = 'B';
static_assert((kKeys[0].value >> (8 * kHeaderLetterColumn) & 0xFF) == kHeaderLetter);

}  // namespace polygon_keys

/// Runs once per line of every brush command, so it is inline: one word compared with four keys.
inline PolygonLineClass ClassifyPolygonLine(std::string_view line) {
  if (line.size() < polygon_keys::kKeyLength) return PolygonLineClass::OtherLine;
  const uint64_t first = polygon_keys::FirstSixBytes(line.data());
  for (const polygon_keys::Key& key : polygon_keys::kKeys) {
    if ((first & key.mask) == key.value) return key.kind;
  }
  return PolygonLineClass::OtherLine;
}
/// The frame lines a recomposed list is written between.
inline constexpr std::string_view kListBeginLine = "Begin PolyList";
inline constexpr std::string_view kListEndLine = "End PolyList";

/// The texture name of a polygon header line: a view into `line`.
std::string_view ExtractTextureName(std::string_view line);
/// The work-file name of a texture: the name followed by ".tex".
Line WorkFileName(const Line& name);
/// True when a file that begins with `start` (the whole file where it is shorter) can be a
/// work file: it is empty, or its first line, up to a CR, LF or Ctrl-Z, is a polygon header,
/// as every work file's is. A TeX source that shares the ending is none.
bool CanBeWorkFile(std::string_view start);

}  // namespace qorvel
