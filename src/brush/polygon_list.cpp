#include "brush/polygon_list.hpp"

#include <string_view>

namespace qorvel {

namespace {

// The class of a line is told by its first six characters, letters a to z taken as capitals.
constexpr size_t kKeyLength = 6;

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool KeyEquals(const Line& line, std::string_view key) {
  for (size_t i = 0; i < kKeyLength; ++i) {
    if (UpperAscii(line[i]) != key[i]) return false;
  }
  return true;
}

// Position of the first "TEXTURE" in the line, in any letter case, counted from 1; 0 if none.
size_t FindTextureWord(const Line& line) {
  Line upper = line;
  for (size_t i = 0; i < upper.size(); ++i) upper[i] = UpperAscii(upper[i]);
  const size_t found = upper.view().find("TEXTURE");
  return found == std::string_view::npos ? 0 : found + 1;
}

}  // namespace

PolygonLineClass ClassifyPolygonLine(const Line& line) {
  if (line.size() < kKeyLength) return PolygonLineClass::OtherLine;
  if (KeyEquals(line, "   BEG")) return PolygonLineClass::PolygonHeader;
  if (KeyEquals(line, "      ")) return PolygonLineClass::PolygonBody;
  if (KeyEquals(line, "   END")) return PolygonLineClass::PolygonEnd;
  if (KeyEquals(line, "END PO")) return PolygonLineClass::ListEnd;
  return PolygonLineClass::OtherLine;
}

Line ExtractTextureName(const Line& line) {
  // Everything up to and including the one separator after "TEXTURE" goes; without the word,
  // the first seven characters go. The name then runs up to the next space.
  const size_t position = FindTextureWord(line);
  Line name = line;
  name.RemovePrefix(position + 7);
  const size_t space = name.view().find(' ');
  if (space != std::string_view::npos) name.Truncate(space);
  return name;
}

Line WorkFileName(const Line& name) {
  Line fileName = name;
  fileName.Append(".tex");
  return fileName;
}

}  // namespace qorvel
