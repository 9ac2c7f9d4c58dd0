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

/// The three masks one way of finding bytes gives.
struct MaskPath {
  const char* name;
  uint64_t (*word)(const char*, char);
  uint64_t (*wordEither)(const char*, char, char);
  unsigned (*chunkEither)(const char*, char, char);
};

// The host's path (SSE2 where there is SSE2) and the portable twin, built everywhere.
const MaskPath kPaths[] = {
    {"host", masks::WordBytesEqual, masks::WordBytesEqualEither, masks::ChunkBytesEqualEither},
    {"portable", masks::portable::WordBytesEqual, masks::portable::WordBytesEqualEither,
     masks::portable::ChunkBytesEqualEither},
};

/// The mask the plain reading of the bytes gives, one bit a byte from the lowest.
uint64_t Expected(const char* bytes, std::size_t n, char a, char b) {
  uint64_t mask = 0;
  for (std::size_t i = 0; i < n; ++i) mask |= uint64_t{bytes[i] == a || bytes[i] == b} << i;
  return mask;
}

uint64_t Expected(const std::string& bytes, std::size_t n, char a, char b) {
  return Expected(bytes.data(), n, a, b);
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
// byte of every 16 tell the order of the chunks in the word, those of every 8 the order of
// the portable path's lanes.
TEST(ByteMasks, WordMasksSetOneBitForEachMatchingByteFromTheLowest) {
  const MaskCase cases[] = {
      {"none", std::string(kWordBytes, 'x'), 'B', 'b'},
      {"every byte", std::string(kWordBytes, 'b'), 'B', 'b'},
      {"chunk edges", Stretch(kWordBytes, '.', '\r', {0, 15, 16, 31, 32, 47, 48, 63}), '\r', '\r'},
      {"lane edges", Stretch(kWordBytes, '.', '\n', {7, 8, 23, 24, 39, 40, 55, 56}), '\n', '\r'},
      {"last byte only", Stretch(kWordBytes, '\n', '\r', {63}), '\r', '\r'},
      {"either byte", Stretch(kWordBytes, 'a', 'B', {3, 40}), 'B', 'a'},
      {"high bytes", Stretch(kWordBytes, '\x7f', '\xff', {1, 17, 62}), '\xff', '\x80'},
      {"case differs", "tTtT" + std::string(kWordBytes - 4, 'T'), 't', 't'},
  };
  for (const MaskPath& path : kPaths) {
    for (const MaskCase& c : cases) {
      ASSERT_EQ(c.bytes.size(), kWordBytes) << c.what;
      EXPECT_EQ(path.wordEither(c.bytes.data(), c.a, c.b), Expected(c.bytes, kWordBytes, c.a, c.b))
          << path.name << ": " << c.what;
      EXPECT_EQ(path.word(c.bytes.data(), c.a), Expected(c.bytes, kWordBytes, c.a, c.a))
          << path.name << ": " << c.what;
      EXPECT_EQ(path.chunkEither(c.bytes.data() + kChunkBytes, c.a, c.b),
                Expected(c.bytes.substr(kChunkBytes), kChunkBytes, c.a, c.b))
          << path.name << ": " << c.what;
    }
  }
}

// Each single byte at each place: the lowest set bit is its place.
TEST(ByteMasks, TheLowestBitIsTheFirstMatchingByte) {
  for (const MaskPath& path : kPaths) {
    for (std::size_t at = 0; at < kWordBytes; ++at) {
      const std::string bytes = Stretch(kWordBytes, 'x', 'B', {at, kWordBytes - 1});
      const uint64_t mask = path.wordEither(bytes.data(), 'B', 'b');
      EXPECT_EQ(static_cast<std::size_t>(std::countr_zero(mask)), at) << path.name;
      EXPECT_EQ(static_cast<std::size_t>(std::countl_zero(mask)), 0u) << path.name << at;
    }
  }
}

/// Compares every mask of `path` over the word at `bytes` with the plain reading, for `c`
/// alone and beside a byte one bit apart (one compare folds both), two bits apart and
/// itself; counts the masks that differ, naming the first few.
int Mismatches(const MaskPath& path, const char* bytes, char c, int reported) {
  const char partners[] = {static_cast<char>(c ^ 0x20), static_cast<char>(c ^ 0x21), c};
  int wrong = 0;
  const auto check = [&](uint64_t got, uint64_t want, const char* what, char b) {
    if (got == want) return;
    if (reported + wrong++ < 5) {
      ADD_FAILURE() << path.name << " " << what << " of " << int{static_cast<unsigned char>(c)}
                    << " and " << int{static_cast<unsigned char>(b)} << ": got " << std::hex << got
                    << ", want " << want << ", word "
                    << testing::PrintToString(std::string(bytes, kWordBytes));
    }
  };
  check(path.word(bytes, c), Expected(bytes, kWordBytes, c, c), "word", c);
  for (const char b : partners) {
    check(path.wordEither(bytes, c, b), Expected(bytes, kWordBytes, c, b), "word either", b);
    for (const std::size_t at : {std::size_t{0}, kWordBytes - kChunkBytes}) {
      check(path.chunkEither(bytes + at, c, b), Expected(bytes + at, kChunkBytes, c, b),
            "chunk either", b);
    }
  }
  return wrong;
}

// Every byte value at every place of a word, for every byte looked for, between neighbours
// that match, that differ from the byte looked for in its lowest bit (where a borrow from a
// matching byte lands) or in its highest: a trick that lets a byte's flag hang on its
// neighbours, or gathers the flags in the wrong order, fails here.
TEST(ByteMasks, EveryByteAtEveryPlaceMatchesThePlainReading) {
  for (const MaskPath& path : kPaths) {
    int wrong = 0;
    for (int looked = 0; looked < 256; ++looked) {
      const char c = static_cast<char>(looked);
      const char neighbours[] = {c, static_cast<char>(c ^ 1), static_cast<char>(c ^ 0x80)};
      for (int value = 0; value < 256; ++value) {
        for (const char neighbour : neighbours) {
          for (std::size_t parity = 0; parity < 2; ++parity) {
            std::array<char, kWordBytes> bytes;
            for (std::size_t at = 0; at < kWordBytes; ++at) {
              bytes[at] = at % 2 == parity ? static_cast<char>(value) : neighbour;
            }
            wrong += Mismatches(path, bytes.data(), c, wrong);
          }
        }
      }
    }
    EXPECT_EQ(wrong, 0) << path.name;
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
