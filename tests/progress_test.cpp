// The percentage long work shows behind "Working...": driven by the device clock, never by
// real time, so no test here waits.

#include "shell/commands/progress.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "brush_fixture.hpp"
#include "shell/commands/commands.hpp"

namespace qorvel {
namespace {

using testing::KeyScript;
using testing::PauseRecord;
using testing::Polygon;
using testing::RowText;
using testing::ScriptedTerminal;
using testing::Session;
using testing::TrimmedRow;

TEST(WorkProgress, ShowsAfterHalfASecondAtMostEveryTenthAndPutsTheCellsBack) {
  ScriptedTerminal terminal;
  Console console(terminal);
  console.SetForeground(10);
  console.MoveCursor(1, 21);
  console.Write("Working...");
  const Screen before = console.screen();

  WorkProgress progress(console, 1000);
  progress.Check(100);
  terminal.Advance(500);
  progress.Check(300);
  EXPECT_EQ(TrimmedRow(console.screen(), 21), "Working...") << "not before 0.5 s";

  terminal.Advance(1);
  progress.Check(420);
  EXPECT_EQ(TrimmedRow(terminal.presented(), 21), "Working... 42%") << "shown at once";
  EXPECT_EQ(console.screen().cursorColumn, 11) << "the cursor stays behind the text";
  terminal.Advance(99);
  progress.Check(500);
  EXPECT_EQ(TrimmedRow(console.screen(), 21), "Working... 42%") << "renewed too soon";
  terminal.Advance(1);
  progress.Check(2000);
  EXPECT_EQ(TrimmedRow(console.screen(), 21), "Working... 100%") << "capped at the total";

  progress.Finish();
  const Screen& after = console.screen();
  for (int column = 1; column <= kScreenColumns; ++column) {
    EXPECT_EQ(after.At(column, 21), before.At(column, 21)) << "column " << column;
  }
  EXPECT_EQ(after.cursorColumn, before.cursorColumn);
  EXPECT_EQ(after.cursorRow, before.cursorRow);
  EXPECT_EQ(console.foreground(), 10);
  terminal.Advance(1000);
  progress.Check(1000);
  EXPECT_EQ(TrimmedRow(console.screen(), 21), "Working...") << "nothing after Finish";
}

/// A device whose clock moves on `step` milliseconds each time it is read, as if the work
/// between two looks at the clock took that long. It keeps every screen it is shown.
class SteppingClock : public ScriptedTerminal {
 public:
  SteppingClock(std::vector<Key> keys, int64_t step)
      : ScriptedTerminal(std::move(keys)), step_(step) {}
  int64_t NowMilliseconds() override {
    Advance(step_);
    return ScriptedTerminal::NowMilliseconds();
  }
  void Present(const Screen& screen) override {
    ScriptedTerminal::Present(screen);
    shown.push_back(screen);
  }
  std::vector<Screen> shown;

 private:
  int64_t step_;
};

/// Open, list, split, Save as and Save run straight through on `terminal`, in the current
/// directory; gives the screens of every pause.
std::vector<Screen> RunWorkflow(ScriptedTerminal& terminal) {
  Console console(terminal);
  auto state = std::make_unique<ToolState>();
  ResetToolState(*state);
  OpenSource(state->brush, state->nameInput, console);
  ListTextures(state->brush, console);
  SplitTextures(state->brush, console);
  SaveAs(state->brush, state->nameInput, console);
  SaveOverSource(state->brush, console);
  std::vector<Screen> screens;
  for (const PauseRecord& pause : terminal.pauses()) screens.push_back(pause.screen);
  return screens;
}

std::vector<Key> WorkflowKeys() {
  return KeyScript().Type("brush.t3d").Enter().Type("out.t3d").Enter().keys();
}

/// A brush of `polygons` polygons over three textures.
std::string Brush(int polygons) {
  std::string text = "Begin PolyList\r\n";
  const char* textures[] = {"Wall", "Floor", "Sky"};
  for (int i = 0; i < polygons; ++i) text += Polygon(textures[i % 3], std::to_string(i % 1000));
  return text + "End PolyList\r\n";
}

/// Screens on which `row` shows `prefix` followed by a percentage.
int ScreensWithPercentage(const std::vector<Screen>& screens, int row, const std::string& prefix) {
  int count = 0;
  for (const Screen& screen : screens) {
    const std::string text = TrimmedRow(screen, row);
    if (text.starts_with(prefix) && text.size() > prefix.size() && text.back() == '%') ++count;
  }
  return count;
}

TEST(WorkProgress, LongWorkShowsItAndEndsOnTheSameScreensAndFiles) {
  Session session;
  const std::string brush = Brush(20000);
  session.WriteFile("brush.t3d", brush);
  ScriptedTerminal plain(WorkflowKeys());
  const std::vector<Screen> plainPauses = RunWorkflow(plain);
  const std::string plainOut = session.ReadFile("out.t3d");
  const std::string plainSaved = session.ReadFile("brush.t3d");
  ASSERT_NE(plainSaved, brush) << "the workflow must regroup the source";

  session.WriteFile("brush.t3d", brush);
  SteppingClock slow(WorkflowKeys(), 100);
  const std::vector<Screen> slowPauses = RunWorkflow(slow);

  EXPECT_GT(ScreensWithPercentage(slow.shown, 21, "Working... "), 0) << "split and save";
  EXPECT_GT(ScreensWithPercentage(slow.shown, 21, "File is open, storing... "), 0) << "save as";
  ASSERT_EQ(slowPauses.size(), plainPauses.size());
  for (size_t i = 0; i < plainPauses.size(); ++i) {
    for (int row = 1; row <= kScreenRows; ++row) {
      EXPECT_EQ(RowText(slowPauses[i], row), RowText(plainPauses[i], row))
          << "pause " << i << ", row " << row;
    }
  }
  EXPECT_EQ(RowText(slowPauses.back(), 21).substr(0, 16), "Working... done.");
  EXPECT_EQ(session.ReadFile("out.t3d"), plainOut);
  EXPECT_EQ(session.ReadFile("brush.t3d"), plainSaved);
}

TEST(WorkProgress, WorkUnderHalfASecondNeverShowsIt) {
  Session session;
  session.WriteFile("brush.t3d", Brush(20000));
  // A millisecond between looks at the clock: the whole split and save take well under 0.5 s.
  SteppingClock quick(WorkflowKeys(), 1);
  RunWorkflow(quick);
  ASSERT_FALSE(quick.shown.empty());
  for (const Screen& screen : quick.shown) {
    EXPECT_EQ(RowText(screen, 21).find('%'), std::string::npos) << TrimmedRow(screen, 21);
  }
}

}  // namespace
}  // namespace qorvel
