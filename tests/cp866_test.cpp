/*
 * Checks the CP866 tables in both directions: the glyph shown for each byte, and the byte for a
 * typed character. The two are not full inverses, because control bytes have glyphs to show but
 * those glyphs cannot be typed back.
 */
#include "platform/cp866.hpp"

#include <gtest/gtest.h>

#include <set>

namespace qorvel {
namespace {

TEST(Cp866, ShowsEachByteAsItsConsoleGlyph) {
  const struct {
    unsigned char byte;
    char32_t glyph;
  } cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x03, U'\u2665'}, {0x0D, U'\u266A'}, {0x1B, U'\u2190'},
      {0x1F, U'\u25BC'}, {'A', U'A'},       {'~', U'~'},       {0x7F, U'\u2302'}, {0x80, U'\u0410'},
      {0x9F, U'\u042F'}, {0xAF, U'\u043F'}, {0xB0, U'\u2591'}, {0xC4, U'\u2500'}, {0xDB, U'\u2588'},
      {0xDF, U'\u2580'}, {0xE0, U'\u0440'}, {0xEF, U'\u044F'}, {0xF0, U'\u0401'}, {0xFC, U'\u2116'},
      {0xFF, U'\u00A0'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Cp866Glyph(c.byte), c.glyph) << "byte " << int(c.byte);
  }
}

TEST(Cp866, NoByteShowsAsAControlCharacter) {
  std::set<char32_t> seen;
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t glyph = Cp866Glyph(static_cast<unsigned char>(byte));
    EXPECT_GE(glyph, U' ') << byte;
    EXPECT_FALSE(glyph >= 0x7F && glyph <= 0x9F) << byte;
    // Byte 0 shows as a space, the same as byte 32, so it is left out of the uniqueness check.
    if (byte != 0) {
      EXPECT_TRUE(seen.insert(glyph).second) << "byte " << byte << " repeats a glyph";
    }
  }
}

TEST(Cp866, TypedCharactersComeBackAsTheirBytes) {
  for (int byte = 32; byte < 256; ++byte) {
    if (byte == 127) continue;
    EXPECT_EQ(Cp866FromCodePoint(Cp866Glyph(static_cast<unsigned char>(byte))), byte);
  }
  // Control characters and characters outside the code page give -1. So does U+263A, although byte
  // 1 is shown with it.
  for (char32_t outside : {U'\0', U'\r', U'\x1B', U'\x7F', U'\u20AC', U'\u00E9', U'\u263A'}) {
    EXPECT_EQ(Cp866FromCodePoint(outside), -1) << unsigned(outside);
  }
}

}  // namespace
}  // namespace qorvel
