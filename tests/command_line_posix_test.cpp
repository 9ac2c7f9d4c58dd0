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
  EXPECT_EQ(CountArgumentCharacters("\xD0\x9F\xD0\xBE\xD0\xBB.t3d"), 7u);  // "Пол.t3d"
  EXPECT_EQ(CountArgumentCharacters("\xF0\x9F\xA7\xB1"), 1u);              // one emoji
}

TEST(CommandLinePosix, NamesLongInCharactersOrInBytesAreRefused) {
  struct Case {
    std::string name;
    const char* reason;
  };
  const Case cases[] = {
      {Repeat("\xC3\xA9", 255), ": name longer than 254 characters\n"},
      {Repeat("\xC3\xA9", 200), ": name longer than 254 bytes\n"},
  };
  for (const Case& c : cases) {
    const char* arguments[] = {c.name.c_str()};
    const CommandReply reply = ReplyWithoutTerminal(ParseCommandLine(arguments));
    EXPECT_EQ(reply.exitCode, 2);
    EXPECT_EQ(reply.standardError, "qorvel: " + c.name + c.reason);
  }
}

}  // namespace
}  // namespace qorvel
