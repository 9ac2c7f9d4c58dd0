#include "brush/polygon_list.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/ascii.hpp"

namespace qorvel {

namespace {

// The class of a line is told by its first six characters, letters a to z taken as capitals.
constexpr size_t kKeyLength = 6;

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
  for (size_t i = 0; i < kKeyLength; ++i) {
    const bool letter = text[i] >= 'A' && text[i] <= 'Z';
    key.value |= uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
    key.mask |= uint64_t{letter ? 0xDFu : 0xFFu} << (8 * i);
  }
  return key;
}

constexpr Key kKeys[] = {
    MakeKey("   BEG", PolygonLineClass::PolygonHeader),
    MakeKey("      ", PolygonLineClass::PolygonBody),
    MakeKey("   END", PolygonLineClass::PolygonEnd),
    MakeKey("END PO", PolygonLineClass::ListEnd),
};

// The first six bytes as a little-endian word, loaded as a four- and a two-byte word.
uint64_t FirstSixBytes(const char* text) {
  uint32_t head = 0;
  uint16_t tail = 0;
  std::memcpy(&head, text, sizeof head);
  std::memcpy(&tail, text + sizeof head, sizeof tail);
  return head | uint64_t{tail} << 32;
}

// Position of the first "TEXTURE" in the text, in any letter case, counted from 1; 0 if none.
// Compared in place: this runs once per polygon header, so no upper-cased copy is made.
size_t FindTextureWord(std::string_view text) {
  constexpr std::string_view kWord = "TEXTURE";
  for (size_t at = 0; at + kWord.size() <= text.size(); ++at) {
    size_t matched = 0;
    while (matched < kWord.size() && UpperAscii(text[at + matched]) == kWord[matched]) ++matched;
    if (matched == kWord.size()) return at + 1;
  }
  return 0;
}

}  // namespace

PolygonLineClass ClassifyPolygonLine(std::string_view line) {
  if (line.size() < kKeyLength) return PolygonLineClass::OtherLine;
  const uint64_t first = FirstSixBytes(line.data());
  for (const Key& key : kKeys) {
    if ((first & key.mask) == key.value) return key.kind;
  }
  return PolygonLineClass::OtherLine;
}

std::string_view ExtractTextureName(std::string_view text) {
  // Everything up to and including the one separator after "TEXTURE" goes; without the word,
  // the first seven characters go. The name then runs up to the next space.
  const std::string_view name = text.substr(std::min(FindTextureWord(text) + 7, text.size()));
  return name.substr(0, name.find(' '));
}

Line WorkFileName(const Line& name) {
  Line fileName = name;
  fileName.Append(".tex");
  return fileName;
}

}  // namespace qorvel
