#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "brush_fixture.hpp"
#include "platform/fault_injection.hpp"

namespace qorvel {
namespace {

using testing::ExpectMessage;
using testing::KeyScript;
using testing::Polygon;
using testing::PolyList;
using testing::ReleaseFiles;
using testing::Session;
namespace entry = testing::entry;
namespace fs = std::filesystem;

KeyScript OpenListSplit(const std::string& name) {
  return KeyScript().Open(name).Command(entry::kList).Command(entry::kSplit).Esc();
}

TEST(SplitTextures, RefusesAWorkFileNameThatIsALinkToAnotherPlace) {
  Session session;
  session.WriteFile("brush.t3d", PolyList({Polygon("A", "1"), Polygon("B", "2")}));
  session.WriteFile("../outside.txt", "keep");
  fs::create_symlink("../outside.txt", "B.tex");
  session.Run(OpenListSplit("brush.t3d"));

  ExpectMessage(session, "Texture file is a link to another place, splitting halted.", 20, 12,
                1000);
  EXPECT_EQ(session.ReadFile("../outside.txt"), "keep");
  EXPECT_FALSE(session.Exists("A.tex")) << "nothing is created before the refusal";
}

TEST(SplitTextures, RefusesByTheHostsReasonAndByFileIdentity) {
  struct Case {
    const char* what;
    std::string texture;
    std::string message;
  };
  const Case cases[] = {
      {"a FIFO named like a work file", "F",
       "Texture F: work file cannot be created (File exists), nothing was split."},
      {"a directory named like a work file", "D",
       "Texture D: work file cannot be created (Is a directory), nothing was split."},
      {"a work file that is a hard link to the source", "Linked",
       "Texture Linked would overwrite the source, nothing was split."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Session session;
    session.WriteFile("brush.t3d", PolyList({Polygon("A", "1"), Polygon(c.texture, "2")}));
    fs::create_directory("D.tex");
    fs::create_hard_link("brush.t3d", "Linked.tex");
    ASSERT_EQ(::mkfifo("F.tex", 0600), 0);
    const auto before = session.Files();
    session.Run(OpenListSplit("brush.t3d"));

    // The long message wraps onto row 21, so its pause is found by its start.
    const auto* pause = session.FindPause(c.message.substr(0, 40), 20);
    ASSERT_NE(pause, nullptr);
    EXPECT_EQ(testing::TextAt(pause->screen, 1, 20, static_cast<int>(c.message.size())), c.message);
    EXPECT_TRUE(testing::SpanHasColours(pause->screen, 1, 20, 20, 12, 0));
    EXPECT_EQ(pause->milliseconds, 1000);
    EXPECT_EQ(session.Files(), before) << "nothing is created before the refusal";
    EXPECT_EQ(session.ReadFile("Linked.tex"), session.ReadFile("brush.t3d"));
  }
}

/// A refusal from column 1 of row 20, light red, shown 1000 ms, cut to the message area: row
/// 20 holds nothing past it and row 21 nothing at all.
void ExpectFittedRefusal(const Session& session, const std::string& text) {
  testing::ExpectMessage(session, text, 20, 12, 1000);
  const testing::PauseRecord* pause = session.FindPause(text, 20);
  ASSERT_NE(pause, nullptr);
  EXPECT_EQ(testing::TrimmedRow(pause->screen, 20), text);
  EXPECT_EQ(testing::TrimmedRow(pause->screen, 21), "");
}

/// Sets or clears the immutable attribute of `path` with chattr; false where the file
/// system has none.
bool SetImmutable(const fs::path& path, bool on) {
  const std::string command =
      std::string("chattr ") + (on ? "+i" : "-i") + " '" + path.string() + "' 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

// chattr +i stops even root: an immutable work file cannot be replaced, an immutable folder
// takes no new file.
TEST(SplitTextures, RefusesWorkFilesAnImmutableFileOrFolderWouldStop) {
  struct Case {
    const char* what;
    std::string immutable;  // relative to the working directory
  };
  const Case cases[] = {
      {"an immutable work file", "B.tex"},
      {"an immutable folder", "."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Session session;
    session.WriteFile("brush.t3d", PolyList({Polygon("A", "1"), Polygon("B", "2")}));
    session.WriteFile("B.tex", "earlier\r\n");
    const fs::path immutable = fs::absolute(c.immutable);
    if (!SetImmutable(immutable, true)) GTEST_SKIP() << "no immutable files here";
    const auto before = session.Files();
    session.Run(OpenListSplit("brush.t3d"));
    const char* culprit = c.immutable == "." ? "A" : "B";
    ExpectFittedRefusal(session, std::string("Texture ") + culprit +
                                     ": work file cannot be created (Operation not...), nothing "
                                     "was split.");
    ReleaseFiles(session);
    SetImmutable(immutable, false);
    EXPECT_EQ(session.Files(), before);
    EXPECT_EQ(session.ReadFile("B.tex"), "earlier\r\n");
  }
}

// A Split that fails part of the way, at any one of its file operations, ends the program
// and leaves the work files of the split before whole, or its own whole, or names empty:
// each file old or wholly new, never cut, and never old files beside new ones. A fault
// between the commits of two work files leaves the first new one alone; a later start's
// Save as then refuses and writes nothing, as it does for every set but the whole new one.
TEST(SplitTextures, AFailedSplitLeavesTheEarlierWorkFilesOrItsOwnNeverAMix) {
  Session session;
  std::string newBrush = "Begin PolyList\r\n";
  std::string newA;
  std::string newB;
  for (int i = 0; i < 3000; ++i) {
    const std::string polygon = Polygon(i % 2 ? "B" : "A", std::to_string(i));
    newBrush += polygon;
    (i % 2 ? newB : newA) += polygon;
  }
  newBrush += "End PolyList\r\n";
  const std::string recomposed = "Begin PolyList\r\n" + newA + newB + "End PolyList\r\n";
  ASSERT_GT(newA.size(), 100000u) << "large enough to be written in several blocks";
  session.WriteFile("brush.t3d", newBrush);

  session.WriteFile("A.tex", Polygon("A", "1"));
  session.WriteFile("B.tex", Polygon("B", "2"));
  hostfile::InjectFileFault(0, 0);
  session.Run(OpenListSplit("brush.t3d"));
  const long operations = hostfile::FileOperationCount();
  const KeyScript saveAs = KeyScript()
                               .Open("brush.t3d")
                               .Command(entry::kList)
                               .Command(entry::kSaveAs)
                               .Type("out.t3d")
                               .Enter()
                               .Esc();
  int ended = 0;
  int oneNew = 0;
  for (long faultAt = 1; faultAt <= operations; ++faultAt) {
    for (const char* name : {"A.tex", "B.tex", "out.t3d"}) fs::remove(name);
    session.WriteFile("A.tex", Polygon("A", "1"));
    session.WriteFile("B.tex", Polygon("B", "2"));
    hostfile::InjectFileFault(faultAt, ENOSPC);
    const auto result = session.Run(OpenListSplit("brush.t3d"));
    hostfile::InjectFileFault(0, 0);
    ReleaseFiles(session);
    ended += result.ended && result.exitCode != 0;
    SCOPED_TRACE("fault at operation " + std::to_string(faultAt));
    const bool hasA = session.Exists("A.tex");
    const bool hasB = session.Exists("B.tex");
    const std::string a = hasA ? session.ReadFile("A.tex") : "";
    const std::string b = hasB ? session.ReadFile("B.tex") : "";
    const bool newSet = a == newA && b == newB;
    EXPECT_TRUE(!hasA || a == Polygon("A", "1") || a == newA) << a.size() << " bytes in A.tex";
    EXPECT_TRUE(!hasB || b == Polygon("B", "2") || b == newB) << b.size() << " bytes in B.tex";
    const bool anyOld = a == Polygon("A", "1") || b == Polygon("B", "2");
    EXPECT_FALSE(anyOld && (a == newA || b == newB)) << "old and new work files side by side";
    oneNew += (a == newA) != (b == newB);

    session.Run(saveAs);
    ReleaseFiles(session);
    if (newSet) {
      EXPECT_EQ(session.ReadFile("out.t3d"), recomposed);
    } else {
      EXPECT_FALSE(session.Exists("out.t3d")) << "a Save as wrote a set that is not the source's";
    }
    EXPECT_EQ(session.ReadFile("brush.t3d"), newBrush);
  }
  EXPECT_GT(ended, 0) << "some faults end the program mid-split";
  EXPECT_GT(oneNew, 0) << "some faults fall between the commits of the two work files";
}

}  // namespace
}  // namespace qorvel
