/*
 * Checks how a texture name's bytes are printed and read back. PrintedName turns the bytes into
 * UTF-8 glyphs or \xNN escapes, DecodePrintedName reverses that, and TableLine and TableText put a
 * slot number before each printed name. The round trip matters because a name copied from the list
 * must work as an item of ORDER.
 */
#include <gtest/gtest.h>

#include <string>

#include "script/printed_name.hpp"
#include "script/regroup_order.hpp"

namespace qorvel::script {
namespace {

// A backslash is doubled so that a name holding the four characters \x41 prints as \\x41 and is
// not read back as the letter A.
TEST(PrintedName, ShowsTheScreensGlyphsAndEscapesControlsAndBackslash) {
  const struct {
    std::string name;
    std::string printed;
  } cases[] = {
      {"Walls", "Walls"},
      {"", ""},
      {"<IFCDefault>", "<IFCDefault>"},
      {"a\\b", "a\\\\b"},
      {"\x1b[2J", "\\x1b[2J"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\t\r\n", "\\x09\\x0d\\x0a"},
      {"\x7f", "\\x7f"},
      {"\x80\xaf\xe0\xef", "\xd0\x90\xd0\xbf\xd1\x80\xd1\x8f"},  // А п р я
      {"\xb0\xdb", "\xe2\x96\x91\xe2\x96\x88"},                  // ░ █
      {"\xf0\xfc\xff", "\xd0\x81\xe2\x84\x96\xc2\xa0"},          // Ё № no-break space
  };
  for (const auto& c : cases) EXPECT_EQ(PrintedName(c.name), c.printed) << c.printed;
}

// Every byte prints as something that reaches a terminal as no control character and
// reads back to the same byte, alone and among others.
TEST(PrintedName, EveryByteRoundTripsAndPrintsNoControl) {
  std::string allBytes;
  for (int value = 0; value < 256; ++value) {
    const std::string name(1, static_cast<char>(value));
    allBytes += name;
    const std::string printed = PrintedName(name);
    for (const char c : printed) {
      const auto byte = static_cast<unsigned char>(c);
      EXPECT_TRUE(byte >= 32 && byte != 127) << "byte " << value;
    }
    // In UTF-8 the C1 controls are 0xc2 followed by 0x80 to 0x9f; from 0xa0 on the same lead byte
    // gives printable characters, such as the no-break space for byte 255.
    const size_t lead = printed.find('\xc2');
    if (lead != std::string::npos) {
      EXPECT_GE(static_cast<unsigned char>(printed[lead + 1]), 0xa0)
          << "no C1 control (U+0080 to U+009F) for byte " << value;
    }
    std::string decoded;
    std::string error;
    ASSERT_TRUE(DecodePrintedName(printed, decoded, error)) << value << ": " << error;
    EXPECT_EQ(decoded, name) << "byte " << value;
  }
  // All 256 bytes in one name show that each escape ends after its two digits, whatever follows.
  std::string decoded;
  std::string error;
  ASSERT_TRUE(DecodePrintedName(PrintedName(allBytes), decoded, error)) << error;
  EXPECT_EQ(decoded, allBytes);
}

TEST(TableLine, IsSlotDotBlankNameNewline) {
  EXPECT_EQ(TableLine(1, "Walls"), "1. Walls\n");
  EXPECT_EQ(TableLine(8, ""), "8. \n") << "the empty name of an overflowed table";
  EXPECT_EQ(TableLine(3, "x\x1b"), "3. x\\x1b\n");
  const Line table[] = {Line("Walls"), Line("123"), Line("")};
  EXPECT_EQ(TableText(table), "1. Walls\n2. 123\n3. \n");
}

}  // namespace
}  // namespace qorvel::script
