#include "platform/byte_masks.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <string>

namespace qorvel {
namespace {

using masks::kChunkBytes;
using masks::kWordBytes;

/// The mask the plain reading of the bytes gives, one bit a byte from the lowest.
uint64_t Expected(const std::string& bytes, std::size_t n, char a, char b) {
  uint64_t mask = 0;
  for (std::size_t i = 0; i < n; ++i) mask |= uint64_t{bytes[i] == a || bytes[i] == b} << i;
  return mask;
}

/// A stretch of `n` bytes of `fill`, with `wanted` at each of `places`.
std::string Stretch(std::size_t n, char fill, char wanted,
                    std::initializer_list<std::size_t> places) {
  std::string bytes(n, fill);
  for (const std::size_t at : places) bytes[at] = wanted;
  return bytes;
}

struct MaskCase {
  const char* what;
  std::string bytes;  // kWordBytes of them
  char a, b;
};

// Bytes above 0x7F tell a compare of signed bytes from one of unsigned; the first and last
// byte of every 16 tell the order of the chunks in the word.
TEST(ByteMasks, WordMasksSetOneBitForEachMatchingByteFromTheLowest) {
  const MaskCase cases[] = {
      {"none", std::string(kWordBytes, 'x'), 'B', 'b'},
      {"every byte", std::string(kWordBytes, 'b'), 'B', 'b'},
      {"chunk edges", Stretch(kWordBytes, '.', '\r', {0, 15, 16, 31, 32, 47, 48, 63}), '\r', '\r'},
      {"last byte only", Stretch(kWordBytes, '\n', '\r', {63}), '\r', '\r'},
      {"either byte", Stretch(kWordBytes, 'a', 'B', {3, 40}), 'B', 'a'},
      {"high bytes", Stretch(kWordBytes, '\x7f', '\xff', {1, 17, 62}), '\xff', '\x80'},
      {"case differs", "tTtT" + std::string(kWordBytes - 4, 'T'), 't', 't'},
  };
  for (const MaskCase& c : cases) {
    ASSERT_EQ(c.bytes.size(), kWordBytes) << c.what;
    EXPECT_EQ(masks::WordBytesEqualEither(c.bytes.data(), c.a, c.b),
              Expected(c.bytes, kWordBytes, c.a, c.b))
        << c.what;
    EXPECT_EQ(masks::WordBytesEqual(c.bytes.data(), c.a), Expected(c.bytes, kWordBytes, c.a, c.a))
        << c.what;
    EXPECT_EQ(masks::ChunkBytesEqualEither(c.bytes.data() + kChunkBytes, c.a, c.b),
              Expected(c.bytes.substr(kChunkBytes), kChunkBytes, c.a, c.b))
        << c.what;
  }
}

// Each single byte at each place: the lowest set bit is its place.
TEST(ByteMasks, TheLowestBitIsTheFirstMatchingByte) {
  for (std::size_t at = 0; at < kWordBytes; ++at) {
    const std::string bytes = Stretch(kWordBytes, 'x', 'B', {at, kWordBytes - 1});
    const uint64_t mask = masks::WordBytesEqualEither(bytes.data(), 'B', 'b');
    EXPECT_EQ(static_cast<std::size_t>(std::countr_zero(mask)), at);
    EXPECT_EQ(static_cast<std::size_t>(std::countl_zero(mask)), 0u) << at;
  }
}

TEST(ByteMasks, FirstWordBytesCoversTheFirstNBytes) {
  const std::array<std::pair<std::size_t, uint64_t>, 5> cases{{
      {0, 0},
      {1, 1},
      {63, ~uint64_t{0} >> 1},
      {64, ~uint64_t{0}},
      {100, ~uint64_t{0}},
  }};
  for (const auto& [n, mask] : cases) EXPECT_EQ(masks::FirstWordBytes(n), mask) << n;
}

}  // namespace
}  // namespace qorvel
