// Two programs in one folder on Windows: the second is qorvel_second_program, in a process
// of its own.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "brush_fixture.hpp"
#include "support/second_program_windows.hpp"

namespace qorvel {
namespace {

using testing::Polygon;
using testing::PolyList;
using testing::Session;

TEST(SplitTextures, AnotherProgramsSplitKeepsOffTheWorkFilesThisOneWrote) {
  Session session;
  session.WriteFile("other.t3d", PolyList({Polygon("A", "3")}));
  testing::OpenAndListDirectly(session, PolyList({Polygon("A", "1"), Polygon("B", "2")}));
  ToolState& state = session.state();
  SplitTextures(state, session.console());

  EXPECT_EQ(testing::RunSecondProgram("SplitRefusedWhileHeld"), 0u)
      << "the second program's checks failed";
  EXPECT_TRUE(session.Exists("second-program-ran"));
  // This program still reads its held work files.
  SaveAs(state, state.nameInput, session.console());
  testing::ReleaseFiles(session);
  EXPECT_EQ(session.ReadFile("out.t3d"), PolyList({Polygon("A", "1"), Polygon("B", "2")}));
  EXPECT_EQ(session.ReadFile("A.tex"), Polygon("A", "1"));
}

}  // namespace
}  // namespace qorvel
