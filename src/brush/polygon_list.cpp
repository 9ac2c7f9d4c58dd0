#include "brush/polygon_list.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/ascii.hpp"
#include "platform/byte_masks.hpp"
#include "platform/file_names.hpp"

namespace qorvel {

namespace {

constexpr std::string_view kTextureWord = "TEXTURE";

bool TextureWordAt(std::string_view text, size_t at) {
  return EqualIgnoringAsciiCase(text.substr(at, kTextureWord.size()), kTextureWord);
}

// Position of the first "TEXTURE" in the text, in any letter case, counted from 1; 0 if none.
// Compared in place, and only where a T stands, found 16 bytes at a time: this runs once per
// polygon header, and the word stands a few dozen bytes in.
size_t FindTextureWord(std::string_view text) {
  size_t from = 0;
  for (; from + masks::kChunkBytes <= text.size(); from += masks::kChunkBytes) {
    for (unsigned ts = masks::ChunkBytesEqualEither(text.data() + from, 'T', 't'); ts != 0;
         ts &= ts - 1) {
      const size_t at = from + static_cast<size_t>(std::countr_zero(ts));
      if (TextureWordAt(text, at)) return at + 1;
    }
  }
  for (size_t at = from; at + kTextureWord.size() <= text.size(); ++at) {
    if ((text[at] | kAsciiCaseBit) == 't' && TextureWordAt(text, at)) return at + 1;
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
  fileName.Append(kWorkFileEnding);
  return fileName;
}

bool CanBeWorkFile(std::string_view start) {
  if (start.empty()) return true;
  const std::string_view firstLine = start.substr(0, start.find_first_of("\r\n\x1A"));
  return ClassifyPolygonLine(firstLine) == PolygonLineClass::PolygonHeader;
}

}  // namespace qorvel
