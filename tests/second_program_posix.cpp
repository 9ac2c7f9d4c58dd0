// The second program of the two-program tests: each test here runs alone, started by one
// of them in the folder it works in, and does what another user's program would do there.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "brush_fixture.hpp"
#include "platform/runtime_error.hpp"
#include "shell/commands/commands.hpp"
#include "shell/startup.hpp"
#include "support/script_reads.hpp"

namespace qorvel {
namespace {

using testing::KeyScript;
using testing::Polygon;
using testing::PolyList;
using testing::ScriptedTerminal;

// The first two names are refused, so sourceName stays "none" and the next OpenSource asks for a
// name again. The typed keys therefore have to match the order of the three calls.
TEST(SecondProgram, RefusedWhatTheFirstHolds) {
  ScriptedTerminal terminal(
      KeyScript().Type("brush.t3d").Enter().Type("A.tex").Enter().Type("other.t3d").Enter().keys());
  Console console(terminal);
  auto state = std::make_unique<ToolState>();
  ResetToolState(*state);

  OpenSource(state->brush, state->nameInput, console);  // the source the first program has open
  EXPECT_EQ(state->brush.sourceName.view(), "none");
  OpenSource(state->brush, state->nameInput, console);  // its work file
  EXPECT_EQ(state->brush.sourceName.view(), "none");
  EXPECT_EQ(terminal.pauses().size(), 2u);

  OpenSource(state->brush, state->nameInput, console);
  ASSERT_EQ(state->brush.sourceName.view(), "other.t3d");
  // Listing fills the texture table that the split works from, so it has to come between the open
  // and the split.
  ListTextures(state->brush, console);
  SplitTextures(state->brush, console);  // would rewrite A.tex, which the first program holds open
  testing::ExpectInUseRefusal(terminal);
  // A failed ASSERT in this body returns before this line, while a failed EXPECT does not. The
  // marker file therefore shows that the body ran to its end, not that every check passed.
  std::ofstream("second-program-ran") << "done";
}

TEST(SecondProgram, SplitRefusedWhileHeld) { testing::SplitRefusedWhileAnotherHolds(); }

TEST(SecondProgram, ReadsBesideAScriptRun) { testing::ReadsBesideAScriptRun(); }

TEST(SecondProgram, ScriptRefusedBesideTheScreen) { testing::ScriptRefusedBesideTheScreen(); }

TEST(SecondProgram, SplitsOnceLetGo) {
  ScriptedTerminal terminal(KeyScript().Type("other.t3d").Enter().keys());
  Console console(terminal);
  auto state = std::make_unique<ToolState>();
  testing::SplitIn(*state, console);
  // Reads the screen kept with the last pause, so at least one pause must have been recorded by
  // now.
  EXPECT_EQ(testing::TrimmedRow(terminal.pauses().back().screen, 21), "Working... done.");
  std::ofstream("second-program-ran") << "done";
}

// The script holds keys for the open alone. A save that went on to ask for a name would find none
// left.
TEST(SecondProgram, SavesAndDeletesRefused) {
  // The text brushB.t3d must hold. Nothing here writes it to disk, so whoever starts this test has
  // to put the same two polygons there.
  const std::string source = PolyList({Polygon("A", "3"), Polygon("B", "4")});
  ScriptedTerminal terminal(KeyScript().Type("brushB.t3d").Enter().keys());
  Console console(terminal);
  auto state = std::make_unique<ToolState>();
  ResetToolState(*state);
  OpenSource(state->brush, state->nameInput, console);
  ListTextures(state->brush, console);
  ASSERT_EQ(state->brush.textureCount, 2);
  using Save = void (*)(ToolState&, Console&);
  // Lambdas without captures convert to the plain pointer type Save, which gives two commands with
  // different parameters one signature for the loop.
  const Save saveOverSource = [](ToolState& tool, Console& screen) {
    SaveOverSource(tool.brush, screen);
  };
  const Save saveAs = [](ToolState& tool, Console& screen) {
    SaveAs(tool.brush, tool.nameInput, screen);
  };
  for (const Save save : {saveOverSource, saveAs}) {
    // Counted afresh for each save, so that pauses from the open and from the save before are left
    // out.
    const std::size_t pauses = terminal.pauses().size();
    save(*state, console);
    ASSERT_EQ(terminal.pauses().size(), pauses + 1) << "one refusal, no prompt";
    const testing::PauseRecord& pause = terminal.pauses().back();
    EXPECT_EQ(testing::TrimmedRow(pause.screen, 20),
              "QORVEL is unable to open one or more source temporary files.");
    EXPECT_EQ(testing::TrimmedRow(pause.screen, 21),
              "Files may be moved or locked by another process, or there is");
    EXPECT_EQ(pause.milliseconds, 3000);
  }
  DeleteWorkFiles(console);
  // Destroys the tool state, its source file included, so the comparison sees the file as it
  // stands once the tool has let go.
  state.reset();
  // If the file cannot be opened, nothing is copied and the comparison with the source fails.
  std::ifstream written("brushB.t3d", std::ios::binary);
  std::stringstream text;
  text << written.rdbuf();
  EXPECT_EQ(text.str(), source);
  EXPECT_FALSE(std::filesystem::exists("out.t3d"));
  std::ofstream("second-program-ran") << "done";
}

TEST(SecondProgram, DeletesWorkFiles) { testing::DeleteAndRecordWhatStays(); }

// The script is empty, so a start that asks for a key leaves through ScriptExhausted, and one that
// ends by itself leaves through ProgramEnd, where the exit code must be 0. Either is accepted;
// another exception fails the test.
TEST(SecondProgram, FirstStart) {
  ScriptedTerminal terminal;
  Console console(terminal);
  auto state = std::make_unique<ToolState>();
  try {
    RunTool(*state, console);
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exitCode, 0);
  } catch (const testing::ScriptExhausted&) {
    // Another start wrote the profile first: this one reached the main screen.
  }
}

}  // namespace
}  // namespace qorvel
