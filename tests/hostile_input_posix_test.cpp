// Hostile input that only a POSIX host can set up: FIFOs and devices where files are
// expected, a line of a gibibyte, names with control bytes or differing only in case.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "brush_fixture.hpp"
#include "shell/commands/commands.hpp"

namespace qorvel {
namespace {

using testing::ExpectMessage;
using testing::KeyScript;
using testing::OpenAndListDirectly;
using testing::Polygon;
using testing::PolyList;
using testing::Session;
using testing::SessionResult;
namespace entry = testing::entry;

/// Fails the test (SIGALRM ends the process) instead of hanging when a call blocks.
class HangGuard {
 public:
  HangGuard() { ::alarm(20); }
  ~HangGuard() { ::alarm(0); }
};

long PeakMemoryKiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(HostileInputPosix, AFifoADeviceOrADirectoryIsRefusedAsTheSourceWithoutBlocking) {
  const char* names[] = {"fifo", "/dev/zero", "/dev/null", "directory", "/dev/tty"};
  for (const char* name : names) {
    Session session;
    ASSERT_EQ(::mkfifo("fifo", 0600), 0);
    std::filesystem::create_directory("directory");
    HangGuard guard;
    const SessionResult result = session.Run(KeyScript().Open(name));
    EXPECT_TRUE(result.scriptRanOut) << name;
    ExpectMessage(session, "Error: file does not exist or inacessible.", 21, 12, 1000);
    EXPECT_EQ(session.state().brush.sourceName.view(), "none") << name;
  }
}

TEST(HostileInputPosix, AFifoAsAWorkFileOrAsTheSaveAsTargetIsRefused) {
  Session session;
  session.WriteFile("brush.t3d", PolyList({Polygon("A", "1"), Polygon("B", "2")}));
  session.Prepare(KeyScript().Type("brush.t3d").Enter().Type("target").Enter());
  ToolState& state = session.state();
  Console& console = session.console();
  ResetToolState(state);
  HangGuard guard;
  OpenSource(state.brush, state.nameInput, console);
  ListTextures(state.brush, console);
  SplitTextures(state.brush, console);
  ASSERT_EQ(::mkfifo("target", 0600), 0);

  std::filesystem::remove("B.tex");
  ASSERT_EQ(::mkfifo("B.tex", 0600), 0);
  SaveOverSource(state.brush, console);
  ExpectMessage(session, "QORVEL is unable to open one or more source temporary files.", 20, 12,
                3000);
  EXPECT_EQ(session.ReadFile("brush.t3d"), PolyList({Polygon("A", "1"), Polygon("B", "2")}));

  std::filesystem::remove("B.tex");
  session.WriteFile("B.tex", Polygon("B", "2"));
  SaveAs(state.brush, state.nameInput, console);
  ExpectMessage(session, "Error: file can not be created.", 21, 12, 1000);
}

TEST(HostileInputPosix, AGibibyteLineIsStreamedInFixedMemory) {
  Session session;
  {
    // A sparse file: one line of 1 GiB of NUL bytes, then a polygon.
    session.WriteFile("brush.t3d", "");
    std::filesystem::resize_file("brush.t3d", 1L << 30);
    std::FILE* file = std::fopen("brush.t3d", "ab");
    const std::string tail = "\r\n" + Polygon("A", "1") + "End PolyList\r\n";
    std::fwrite(tail.data(), 1, tail.size(), file);
    std::fclose(file);
  }
  const long before = PeakMemoryKiB();
  const SessionResult result =
      session.Run(KeyScript().Open("brush.t3d").Command(entry::kList).Command(entry::kSplit));
  EXPECT_TRUE(result.scriptRanOut) << result.afterword;
  EXPECT_EQ(session.state().brush.textureCount, 1);
  EXPECT_EQ(session.ReadFile("A.tex"), Polygon("A", "1"));
  EXPECT_LT(PeakMemoryKiB() - before, 64 * 1024) << "memory grew with the line";
}

TEST(HostileInputPosix, NamesWithControlBytesOrDifferingInCaseAreFilesOfTheirOwn) {
  const std::string names[] = {"Wall", "wall", "WALL", "\x01\x1b[2J\x7f"};
  std::string source = "Begin PolyList\r\n";
  for (int i = 0; i < 4; ++i) source += Polygon(names[i], std::to_string(i));
  Session session;
  session.WriteFile("brush.t3d", source + "End PolyList\r\n");
  session.Run(KeyScript().Open("brush.t3d").Command(entry::kList).Command(entry::kSplit));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(session.ReadFile(names[i] + ".tex"), Polygon(names[i], std::to_string(i)));
  }
  // No byte of a name reaches the terminal as a control character: the screen model holds
  // the bytes, and the device shows them as glyphs.
  EXPECT_EQ(testing::TextAt(session.screen(), 33, 10, 1), "\x01");
}

// The program holds its source, so only where the host lets another program change a held
// file can it be deleted or truncated between two commands.
const std::string kAB = PolyList({Polygon("A", "1"), Polygon("B", "2")});

TEST(HostileInputPosix, ASourceTruncatedBeforeSplitGivesEmptyWorkFiles) {
  Session session;
  OpenAndListDirectly(session, kAB);
  session.WriteFile("brush.t3d", "");
  SplitTextures(session.state().brush, session.console());
  ExpectMessage(session, "Working... done.", 21, 10, 500);
  EXPECT_EQ(session.ReadFile("A.tex"), "");
  EXPECT_EQ(session.ReadFile("B.tex"), "");
}

}  // namespace
}  // namespace qorvel
