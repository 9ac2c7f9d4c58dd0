#include "command_line.hpp"

namespace qorvel {

// Arguments arrive as UTF-8: every byte but a continuation byte starts a character.
size_t CountArgumentCharacters(std::string_view argument) {
  size_t characters = 0;
  for (const char byte : argument) {
    if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) ++characters;
  }
  return characters;
}

}  // namespace qorvel
