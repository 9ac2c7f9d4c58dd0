/*
 * Turns text into a bitmap of its line ends, 64 bytes a step, one carried bit joining a CR LF
 * split between two words.
 */
#include "platform/line_ends.hpp"

namespace qorvel::line_ends {

std::size_t Mark(const char* text, std::size_t n, uint64_t* map) {
  const std::size_t words = (n + kWordBytes - 1) / kWordBytes;
  uint64_t returnBefore = 0;  // a CR closed the word before
  for (std::size_t word = 0; word < words; ++word) {
    const char* at = text + word * kWordBytes;
    const uint64_t returns = WordBytesEqual(at, kCarriageReturn);
    const uint64_t feeds = WordBytesEqual(at, kLineFeed);
    // With CR at byte 63 and LF at 64, returnBefore is 1 and clears the LF's bit 0, so the pair is
    // marked once.
    map[word] = (returns | (feeds & ~(returns << 1 | returnBefore))) &
                FirstWordBytes(n - word * kWordBytes);
    returnBefore = returns >> (kWordBytes - 1);
  }
  return words;
}

}  // namespace qorvel::line_ends
