// Delete texture files on Windows beside files another program holds: the second program,
// qorvel_second_program, holds one open without sharing its deletion, or holds the work files
// of its own Split. Such a file stays, the screen says so in yellow, and nothing else is
// written: no words of a delete command.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "brush_fixture.hpp"
#include "support/second_program.hpp"
#include "support/second_program_windows.hpp"

namespace qorvel {
namespace {

using testing::HeldFor;
using testing::KeyScript;
using testing::Polygon;
using testing::PolyList;
using testing::Session;
using testing::TrimmedRow;
namespace entry = testing::entry;

const std::string kLatex = testing::CrLf({"\\documentclass{article}", "\\begin{document}"});

/// False when any row of any screen the session paused on, or of its last screen, holds
/// `text`.
bool NeverShown(const Session& session, const std::string& text) {
  std::vector<const Screen*> screens = {&session.screen()};
  for (const testing::PauseRecord& pause : session.pauses()) screens.push_back(&pause.screen);
  for (const Screen* screen : screens) {
    for (int row = 1; row <= kScreenRows; ++row) {
      if (TrimmedRow(*screen, row).find(text) != std::string::npos) return false;
    }
  }
  return true;
}

TEST(DeleteWorkFilesWindows, AFileAnotherProgramHoldsOpenStaysAndIsSaidOnce) {
  Session session;
  session.WriteFile("Held.tex", Polygon("Held", "1"));
  session.WriteFile("Free.tex", Polygon("Free", "2"));
  session.WriteFile("Floor.TEX", Polygon("Floor", "3"));
  session.WriteFile("thesis.tex", kLatex);
  {
    testing::OtherProgramHolding other("Held.tex", HeldFor::kReading);
    ASSERT_TRUE(other.holding());
    session.Run(KeyScript().Command(entry::kDelete));
  }
  EXPECT_EQ(session.Files(), (std::vector<std::string>{"Held.tex", "thesis.tex"}))
      << "the ending in any letter case goes";
  EXPECT_EQ(session.ReadFile("Held.tex"), Polygon("Held", "1"));
  testing::ExpectMessage(session, "1 file ending in .tex stays: it holds no polygons.", 21, 14,
                         1000);
  testing::ExpectMessage(session, "1 work file stays: another program holds it.", 22, 14, 1000);
  EXPECT_TRUE(NeverShown(session, "Sharing violation"));
  EXPECT_TRUE(NeverShown(session, "another process"));
  EXPECT_TRUE(testing::MessageAreaBlank(session.screen()));
}

TEST(DeleteWorkFilesWindows, TheWorkFilesAnotherProgramsSplitHoldsStay) {
  Session session;
  session.WriteFile("free.tex", Polygon("C", "3"));
  testing::OpenAndListDirectly(session, PolyList({Polygon("A", "1"), Polygon("B", "2")}));
  SplitTextures(session.state().brush, session.console());

  EXPECT_EQ(testing::RunSecondProgram("DeletesWorkFiles"), 0)
      << "the second program's checks failed";
  EXPECT_EQ(session.ReadFile("second-program-ran"),
            "500||\n1000|2 work files stay: another program holds them.|\n");
  testing::ReleaseFiles(session);
  EXPECT_EQ(session.Files(),
            (std::vector<std::string>{"A.tex", "B.tex", "brush.t3d", "second-program-ran"}));
  EXPECT_EQ(session.ReadFile("A.tex"), Polygon("A", "1"));
}

}  // namespace
}  // namespace qorvel
