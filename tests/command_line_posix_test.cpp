/*
 * Checks that the length limit on a start file name counts UTF-8 code points, not bytes, when
 * arguments are counted and parsed.
 */
#include <gtest/gtest.h>

#include <string>

#include "command_line.hpp"

namespace qorvel {
namespace {

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(CommandLinePosix, CountsUtf8CodePoints) {
  EXPECT_EQ(CountArgumentCharacters(""), 0u);
  EXPECT_EQ(CountArgumentCharacters("brush.t3d"), 9u);
  // Three two-byte letters and four ASCII characters: 10 bytes, 7 characters.
  EXPECT_EQ(CountArgumentCharacters("\xD0\x9F\xD0\xBE\xD0\xBB.t3d"), 7u);  // "Пол.t3d"
  EXPECT_EQ(CountArgumentCharacters("\xF0\x9F\xA7\xB1"), 1u);              // one emoji
}

// The limit counts characters: a name of many two-byte characters is taken whole.
TEST(CommandLinePosix, NamesAreLimitedInCharactersNotBytes) {
  // One character over the limit, in 510 bytes; the refusal repeats the name uncut.
  const std::string tooLong = Repeat("\xC3\xA9", 255);
  const char* refused[] = {tooLong.c_str()};
  const CommandReply reply = ReplyWithoutTerminal(ParseCommandLine(refused));
  EXPECT_EQ(reply.exitCode, 2);
  EXPECT_EQ(reply.standardError, "qorvel: " + tooLong + ": name longer than 254 characters\n");

  // Exactly at the limit: 254 characters in 508 bytes, so a limit on bytes would refuse it.
  const std::string longest = Repeat("\xC3\xA9", 254);
  const char* taken[] = {longest.c_str()};
  const CommandLine command = ParseCommandLine(taken);
  EXPECT_EQ(command.action, CommandAction::kRunTool);
  ASSERT_TRUE(command.startFile.has_value());
  EXPECT_EQ(*command.startFile, longest);
  EXPECT_EQ(command.startFileIndex, 1);
}

}  // namespace
}  // namespace qorvel
