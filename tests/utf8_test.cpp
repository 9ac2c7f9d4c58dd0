/*
 * Checks that utf8::Decode accepts well-formed sequences and tells malformed bytes from input that
 * ends too early, and that utf8::Append writes what Decode reads back.
 */
#include "platform/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qorvel {
namespace {

using Status = utf8::Decoded::Status;

TEST(Utf8, DecodesStrictly) {
  struct Case {
    const char* what;
    std::string bytes;
    Status status;
    char32_t codePoint;
    // Counts the bytes the result covers, not the size of the input: C3 A9 followed by an
    // exclamation mark gives 2. For malformed input it covers the part that could still have begun
    // a character, so E2 82 before a bracket gives 2, while E0 80 80 gives 1 because 80 cannot
    // follow E0.
    std::size_t length;
  };
  const Case cases[] = {
      {"ASCII", "A", Status::kValid, U'A', 1},
      {"two bytes", "\xC3\xA9!", Status::kValid, U'\u00E9', 2},
      {"three bytes", "\xE2\x82\xAC", Status::kValid, U'\u20AC', 3},
      {"four bytes", "\xF0\x9F\x98\x80", Status::kValid, U'\U0001F600', 4},
      {"the last code point", "\xF4\x8F\xBF\xBF", Status::kValid, U'\U0010FFFF', 4},
      {"overlong A", "\xC1\x81", Status::kMalformed, 0, 1},
      {"overlong NUL", "\xC0\x80", Status::kMalformed, 0, 1},
      {"overlong in three bytes", "\xE0\x80\x80", Status::kMalformed, 0, 1},
      {"overlong in four bytes", "\xF0\x80\x80\x80", Status::kMalformed, 0, 1},
      {"a surrogate", "\xED\xA0\x80", Status::kMalformed, 0, 1},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", Status::kMalformed, 0, 1},
      {"no such lead", "\xF5\x80\x80\x80", Status::kMalformed, 0, 1},
      {"a stray continuation", "\x80", Status::kMalformed, 0, 1},
      {"a third byte that continues nothing", "\xE2\x82(", Status::kMalformed, 0, 2},
      {"cut after its lead", "\xE2", Status::kCut, 0, 1},
      {"cut after two of four", "\xF0\x9F", Status::kCut, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const utf8::Decoded decoded = utf8::Decode(c.bytes);
    EXPECT_EQ(decoded.status, c.status);
    EXPECT_EQ(decoded.length, c.length);
    // The zero code points in the other rows are only fillers and are not compared.
    if (c.status == Status::kValid) {
      EXPECT_EQ(decoded.codePoint, c.codePoint);
    }
  }
}

TEST(Utf8, AppendsWhatItDecodes) {
  for (const char32_t codePoint : {U'A', U'\u00E9', U'\u0416', U'\u20AC', U'\U0001F600'}) {
    std::string bytes;
    utf8::Append(bytes, codePoint);
    const utf8::Decoded decoded = utf8::Decode(bytes);
    EXPECT_EQ(decoded.status, Status::kValid);
    EXPECT_EQ(decoded.codePoint, codePoint);
    // Equal sizes show that Append wrote a single sequence with nothing after it.
    EXPECT_EQ(decoded.length, bytes.size());
  }
}

}  // namespace
}  // namespace qorvel
