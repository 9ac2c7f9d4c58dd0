#include "brush/polygon_list.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/ascii.hpp"

namespace qorvel {

namespace {

// Position of the first "TEXTURE" in the text, in any letter case, counted from 1; 0 if none.
// Compared in place, and only where a T stands: this runs once per polygon header.
size_t FindTextureWord(std::string_view text) {
  constexpr std::string_view kWord = "TEXTURE";
  for (size_t at = 0; at + kWord.size() <= text.size(); ++at) {
    if ((text[at] | kAsciiCaseBit) != (kWord[0] | kAsciiCaseBit)) continue;
    size_t matched = 1;
    while (matched < kWord.size() && UpperAscii(text[at + matched]) == kWord[matched]) ++matched;
    if (matched == kWord.size()) return at + 1;
  }
  return 0;
}

}  // namespace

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
