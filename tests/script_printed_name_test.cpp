/*
 * Fixes the form in which a texture name is listed, and that DecodePrintedName turns it back into
 * the same bytes. Backslashes are doubled because a name that really holds the characters \x41
 * would otherwise read back as "A". A comma is printed as it is, so a listed name with one still
 * needs \x2c before it can serve as an item of ORDER.
 */
#include <gtest/gtest.h>

#include <string>

#include "script/printed_name.hpp"
#include "script/regroup_order.hpp"

namespace qorvel::script {
namespace {

TEST(PrintedName, PassesBytesOnAndEscapesControlsAndBackslash) {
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
      {"Kiefer,gl\xc3\xa4nzend", "Kiefer,gl\xc3\xa4nzend"},  // UTF-8 as the file holds it
      {"\x80\xaf\xe0\xef", "\x80\xaf\xe0\xef"},              // code page 866 likewise
      {"\xc3\x28\xff", "\xc3\x28\xff"},                      // and bytes of no code
  };
  for (const auto& c : cases) EXPECT_EQ(PrintedName(c.name), c.printed) << c.printed;
}

// Every byte prints as no byte below 32 or 127 and reads back to the same byte, alone and
// among others.
TEST(PrintedName, EveryByteRoundTripsAndPrintsNoControl) {
  std::string allBytes;
  // An int, because an unsigned char would wrap from 255 to 0 and never end the loop.
  for (int value = 0; value < 256; ++value) {
    const std::string name(1, static_cast<char>(value));
    allBytes += name;
    const std::string printed = PrintedName(name);
    for (const char c : printed) {
      // Where plain char is signed, byte 200 would be negative and fail the comparison with 32.
      const auto byte = static_cast<unsigned char>(c);
      EXPECT_TRUE(byte >= 32 && byte != 127) << "byte " << value;
    }
    if (value >= 128) {
      EXPECT_EQ(printed, name) << "byte " << value;
    }
    std::string decoded;
    std::string error;
    ASSERT_TRUE(DecodePrintedName(printed, decoded, error)) << value << ": " << error;
    EXPECT_EQ(decoded, name) << "byte " << value;
  }
  std::string decoded;
  std::string error;
  ASSERT_TRUE(DecodePrintedName(PrintedName(allBytes), decoded, error)) << error;
  EXPECT_EQ(decoded, allBytes);
}

TEST(TableLine, IsSlotDotBlankNameNewline) {
  EXPECT_EQ(TableLine(1, "Walls"), "1. Walls\n");
  EXPECT_EQ(TableLine(8, ""), "8. \n") << "the empty name of an overflowed table";
  EXPECT_EQ(TableLine(3, "x\x1b"), "3. x\\x1b\n");
  // Slots are numbered by position from 1; "123" is printed like any name, though ORDER would take
  // those digits as a slot.
  const Line table[] = {Line("Walls"), Line("123"), Line("")};
  EXPECT_EQ(TableText(table), "1. Walls\n2. 123\n3. \n");
}

}  // namespace
}  // namespace qorvel::script
