#include "brush/polygon_list.hpp"

#include <algorithm>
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
  const std::string_view text = line.view();
  std::string_view name = text.substr(std::min(FindTextureWord(text) + 7, text.size()));
  name = name.substr(0, name.find(' '));
  return Line(name);
}

Line WorkFileName(const Line& name) {
  Line fileName = name;
  fileName.Append(".tex");
  return fileName;
}

}  // namespace qorvel
