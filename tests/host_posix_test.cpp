#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/console/console.hpp"
#include "platform/host.hpp"
#include "platform/host_name.hpp"
#include "support/emulator_posix.hpp"
#include "support/screen_text.hpp"
#include "support/scripted_terminal.hpp"

namespace qorvel {
namespace {

namespace fs = std::filesystem;

using testing::ScriptedTerminal;
using testing::TrimmedRow;

TEST(FindEnvironmentValue, MatchesTheWholeNameIgnoringCase) {
  setenv("QORVEL_HOST_TEST_ONE", "first", 1);
  // POSIX names are case-sensitive, so this adds a second variable beside the first instead of
  // replacing it.
  setenv("qorvel_host_test_one", "second", 1);
  setenv("QORVEL_HOST_TEST_EMPTY", "", 1);
  EXPECT_EQ(FindEnvironmentValue("Qorvel_Host_Test_One"), "first") << "the first entry wins";
  EXPECT_EQ(FindEnvironmentValue("qorvel_host_test_one"), "first");
  EXPECT_EQ(FindEnvironmentValue("QORVEL_HOST_TEST"), "") << "a prefix is no match";
  EXPECT_EQ(FindEnvironmentValue("QORVEL_HOST_TEST_ONE_"), "");
  EXPECT_EQ(FindEnvironmentValue("QORVEL_HOST_TEST_EMPTY"), "");
  EXPECT_EQ(FindEnvironmentValue(""), "");

  setenv("QORVEL_HOST_TEST_LONG", std::string(300, 'v').c_str(), 1);
  // Values are cut to 255 characters: 300 go in and the first 255 come back.
  EXPECT_EQ(FindEnvironmentValue("qorvel_host_test_long"), std::string(255, 'v'));
  // The environment belongs to the whole process, so the variables are removed before other tests
  // run.
  unsetenv("QORVEL_HOST_TEST_ONE");
  unsetenv("qorvel_host_test_one");
  unsetenv("QORVEL_HOST_TEST_EMPTY");
  unsetenv("QORVEL_HOST_TEST_LONG");
}

TEST(ExecutablePath, IsTheRunningProgram) {
  const Line path = ExecutablePath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path[0], '/');
  EXPECT_LE(path.size(), kMaxExecutablePath);
  if (testing::TestEmulator() != nullptr) {
    GTEST_SKIP() << "under a user-mode emulator /proc/self/exe is the emulator's own file";
  }
  EXPECT_TRUE(fs::equivalent(fs::path(std::string(path.view())), "/proc/self/exe"));
}

TEST(ExecutableOffset, IsMeasuredFromTheExecutablesImage) {
  const uintptr_t offset = ExecutableOffset(reinterpret_cast<const void*>(&ExecutablePath));
  EXPECT_GT(offset, 0u);
  // The bound is 2 to the power 32, one more than eight hexadecimal digits can hold. A raw 64-bit
  // address could exceed it; an offset from the image start stays small.
  EXPECT_LT(offset, 0x100000000u) << "fits the report's eight digits";
}

// The console shows CP866 already: selecting the code page only says so, at the cursor, once
// the screen so far has been shown.
TEST(SelectConsoleCodePage, ReportsTheCodePageAtTheCursor) {
  ScriptedTerminal terminal;
  Console console(terminal);
  console.MoveCursor(5, 3);
  console.Write("C>");
  SelectConsoleCodePage(console);
  EXPECT_EQ(TrimmedRow(console.screen(), 3), "    C>Active code page: 866");
  EXPECT_EQ(console.screen().cursorColumn, 1);
  EXPECT_EQ(console.screen().cursorRow, 4);
  EXPECT_GE(terminal.presentCount(), 1u) << "the screen is shown before the line";
}

// A name from the host shows what UTF-8 it holds in CP866; each byte of a malformed sequence,
// an overlong form too, shows as '?', so no filter on the shown name can be slipped past.
TEST(HostNamePosix, ShowsMalformedUtf8AsQuestionMarks) {
  const struct {
    const char* bytes;
    const char* shown;
  } cases[] = {
      {"\xD0\x96.t3d", "\x86.t3d"},     // Ж
      {"\xC1\x81.t3d", "??.t3d"},       // an overlong A
      {"\xE0\x80\xAE.t3d", "???.t3d"},  // an overlong dot
      {"\xED\xA0\x80", "???"},          // a surrogate
      {"a\xE2\x82", "a??"},             // cut
  };
  for (const auto& c : cases) {
    // One '?' stands for each bad byte, not for each bad sequence: the two-byte overlong form
    // gives two, the three-byte surrogate three, and the cut sequence two after its valid 'a'.
    EXPECT_EQ(HostName::FromHostBytes(c.bytes).shown(), c.shown) << c.bytes;
  }
}

}  // namespace
}  // namespace qorvel
