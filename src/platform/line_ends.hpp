#pragma once

// The line ends of a stretch of text, found a 64-byte word at a time: a bitmap of them, the
// next one, and whether the text reads back exactly as written.

#include <bit>
#include <cstddef>
#include <cstdint>

#include "platform/byte_masks.hpp"
#include "platform/line.hpp"

namespace qorvel::line_ends {

using masks::FirstWordBytes;
using masks::kWordBytes;
using masks::WordBytesEqual;

inline constexpr char kCarriageReturn = 13;
inline constexpr char kLineFeed = 10;
inline constexpr char kEndOfText = 26;  // Ctrl-Z: nothing after it is read

inline bool IsLineEnd(char c) { return c == kCarriageReturn || c == kLineFeed; }

/// Marks in `map`, one bit a byte, every line end of the `n` bytes at `text`: a CR, or an LF
/// that follows no CR there. Gives the words of `map` written; 64 bytes are readable past
/// every word begun.
std::size_t Mark(const char* text, std::size_t n, uint64_t* map);

/// Offset of the first CR or LF from `from` up to `end` in `text`, or `end`; 64 bytes are
/// readable past every word begun.
inline std::size_t FindLineStop(const char* text, std::size_t from, std::size_t end) {
  for (std::size_t at = from; at < end; at += kWordBytes) {
    const char* word = text + at;
    const uint64_t stops =
        (WordBytesEqual(word, kCarriageReturn) | WordBytesEqual(word, kLineFeed)) &
        FirstWordBytes(end - at);
    if (stops != 0) return at + static_cast<std::size_t>(std::countr_zero(stops));
  }
  return end;
}

/// Checks, one 64-byte word after another, that text free of Ctrl-Z reads back exactly: every
/// CR is followed by an LF and every LF preceded by a CR, and no two line ends are more than
/// a line's worth apart. Constant work per word: lines within one word are short.
class ExactTextCheck {
 public:
  /// Checks the next `n` bytes at `at` (n <= 64, and 64 bytes readable there).
  void Take(const char* at, std::size_t n) {
    const uint64_t valid = FirstWordBytes(n);
    const uint64_t returns = WordBytesEqual(at, kCarriageReturn) & valid;
    const uint64_t feeds = WordBytesEqual(at, kLineFeed) & valid;
    if (((returns << 1) | pendingReturn_) != feeds) exact_ = false;
    pendingReturn_ = n == kWordBytes ? returns >> (kWordBytes - 1) : 0;
    if (feeds != 0) {
      const std::size_t first = offset_ + static_cast<std::size_t>(std::countr_zero(feeds));
      if (first - lastFeed_ > kLineCapacity + kLineEnd.size()) exact_ = false;
      lastFeed_ = offset_ + kWordBytes - 1 - static_cast<std::size_t>(std::countl_zero(feeds));
    }
    offset_ += n;
  }
  /// True when every byte taken was exact text ending with a line end (or none was taken).
  bool Exact() const {
    return exact_ && pendingReturn_ == 0 && (offset_ == 0 || lastFeed_ + 1 == offset_);
  }

 private:
  std::size_t offset_ = 0;
  std::size_t lastFeed_ = static_cast<std::size_t>(-1);  ///< as if a line ended before the file
  uint64_t pendingReturn_ = 0;                           ///< a CR closed the last word
  bool exact_ = true;
};

}  // namespace qorvel::line_ends
