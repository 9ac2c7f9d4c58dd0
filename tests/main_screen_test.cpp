/*
 * Checks what the program shows and how its key loop answers: the start-up and shutdown texts, the
 * menu and texture list with their colours, the message area, and names too long for their fields.
 * Tests of whole runs give a KeyScript to Session::Run and then look at the presented screen, at
 * the tool state, or at the screens recorded with each pause, since a message may be gone by the
 * end of the run. Tests of a single drawing function call Prepare instead and write to the console
 * themselves.
 */
#include "shell/screen/main_screen.hpp"

#include <gtest/gtest.h>

#include <string>

#include "brush_fixture.hpp"
#include "support/session.hpp"

namespace qorvel {
namespace {

using testing::CellAt;
using testing::KeyScript;
using testing::RowText;
using testing::Session;
using testing::SpanHasColours;
using testing::TextAt;
using testing::TrimmedRow;

/// The screen as the key loop shows it while waiting for the first key.
Screen FirstScreen(Session& session) {
  // With no keys in the script the run stops at its first wait for one. The screen is returned by
  // value, so it stays as it was when the same session runs again.
  session.Run(KeyScript{});
  return session.terminal().presented();
}

TEST(StartUp, ShowsItsLinesAndPausesBeforeTheProfileCheck) {
  Session session;
  session.Run(KeyScript{});
  // front() needs an element, so the test stops here when no pause was recorded.
  ASSERT_FALSE(session.pauses().empty());
  const auto& first = session.pauses().front();
  EXPECT_EQ(first.milliseconds, 500);
  EXPECT_EQ(TrimmedRow(first.screen, 1), "Select codepage...");
  // The code-page switch prints one line, then the title follows.
  const int title = 3;
  EXPECT_EQ(TrimmedRow(first.screen, title), "QORVEL v. 2.1.");
  EXPECT_EQ(CellAt(first.screen, 1, title).foreground, 14);
  EXPECT_EQ(TrimmedRow(first.screen, title + 1),
            "Searching for the console attributes registry key...");
  EXPECT_EQ(CellAt(first.screen, 1, title + 1).foreground, 15);
  EXPECT_EQ(CellAt(first.screen, 1, 1).foreground, 7) << "the console's own colours at first";
}

struct TextCase {
  int column;
  int row;
  std::string text;
  int foreground;
  int background;
};

TEST(MainScreen, HasEveryTextAtItsPlaceInItsColours) {
  Session session;
  const Screen screen = FirstScreen(session);
  // The trailing blanks belong to the texts: each menu entry is 27 columns wide, and its colours
  // must cover all of them. The first entry starts out highlighted, 0 on 7, while the others are
  // 11 on 0.
  const TextCase cases[] = {
      {1, 1, "QORVEL v. 2.1", 14, 0},
      {1, 3, "Source: ", 15, 0},
      {9, 3, "none", 12, 0},
      {1, 5, "File:", 15, 0},
      {30, 5, "Textures list:", 14, 0},
      {1, 7, " Open file                 ", 0, 7},
      {1, 8, " Close                     ", 11, 0},
      {1, 9, " Save (overwrite original) ", 11, 0},
      {1, 10, " Save as                   ", 11, 0},
      {1, 12, "Commands:", 15, 0},
      {1, 14, " List brush textures       ", 11, 0},
      {1, 15, " Split into separate files ", 11, 0},
      {1, 16, " Change order              ", 11, 0},
      {1, 17, " Delete texture files      ", 11, 0},
      {1, 18, " Exit                      ", 11, 0},
      {30, 7, "1.", 15, 0},
      {30, 14, "8.", 15, 0},
      {30, 16, "Total: ", 14, 0},
      {37, 16, "0", 15, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextAt(screen, c.column, c.row, static_cast<int>(c.text.size())), c.text)
        << "row " << c.row;
    EXPECT_TRUE(SpanHasColours(screen, c.column, c.row, static_cast<int>(c.text.size()),
                               c.foreground, c.background))
        << "colours of \"" << c.text << "\" on row " << c.row;
  }
  for (int row : {2, 4, 6, 19, 20, 21, 22, 23, 24, 25}) {
    EXPECT_EQ(TrimmedRow(screen, row), "") << "row " << row << " is empty";
  }
  // These rows have no menu entry but do carry the list numbers 5 and 7 from column 30 on, so only
  // the 29 columns before that must be blank.
  for (int row : {11, 13}) {
    EXPECT_EQ(TextAt(screen, 1, row, 29), std::string(29, ' ')) << "row " << row;
  }
  // The entry's text ends at column 26 and the number starts at 30, which leaves three blanks
  // between them.
  EXPECT_EQ(TrimmedRow(screen, 9), " Save (overwrite original)   3.");
  EXPECT_EQ(screen.cursorColumn, 1);
  EXPECT_EQ(screen.cursorRow, 1);
}

TEST(KeyLoop, UpAndDownMoveTheHighlightWithWrapAround) {
  struct Case {
    KeyScript keys;
    int highlighted;
  };
  // The highlight starts on entry 1 of nine, so one Up wraps to 9, and nine Downs pass 9 and come
  // back to 1. The letter H and the page keys must leave it where it is.
  Case cases[] = {
      {KeyScript{}.Up(), 9},     {KeyScript{}.Up(2), 8},      {KeyScript{}.Down(), 2},
      {KeyScript{}.Down(8), 9},  {KeyScript{}.Down(9), 1},    {KeyScript{}.Up().Down(), 1},
      {KeyScript{}.Key('H'), 1}, {KeyScript{}.PageDown(), 1}, {KeyScript{}.PageUp(), 1},
  };
  for (auto& c : cases) {
    Session session;
    session.Run(c.keys);
    EXPECT_EQ(session.state().menu.selectedCommand, c.highlighted);
    // Entries 1 to 4 stand on rows 7 to 10 and entries 5 to 9 on rows 14 to 18, with the
    // "Commands:" heading between the groups.
    const int rows[] = {7, 8, 9, 10, 14, 15, 16, 17, 18};
    const Screen& screen = session.terminal().presented();
    for (int entry = 1; entry <= 9; ++entry) {
      const bool lit = entry == c.highlighted;
      // Looking at all nine entries shows that the old highlight was taken off as well as the new
      // one put on.
      EXPECT_TRUE(SpanHasColours(screen, 1, rows[entry - 1], 27, lit ? 0 : 11, lit ? 7 : 0))
          << "entry " << entry;
    }
  }
}

TEST(KeyLoop, EscAndExitEndTheProgramWithTheShutdownText) {
  // In the last script Up wraps from the first entry to Exit, the ninth, and code 13 chooses it.
  // Codes 27 and 13 must work with the second argument of Key set to true as well.
  for (KeyScript keys : {KeyScript{}.Esc(), KeyScript{}.Command(9), KeyScript{}.Key(27, true),
                         KeyScript{}.Up().Key(13, true)}) {
    Session session;
    const auto result = session.Run(keys);
    EXPECT_TRUE(result.ended);
    EXPECT_EQ(result.exitCode, 0);
    const Screen& screen = session.screen();
    EXPECT_EQ(TrimmedRow(screen, 1), "QORVEL 2.1 shutdown...");
    // The whole width of row 1 is checked because the title stood there in colour 14; row 3, where
    // "Source: " was, must be blank too.
    EXPECT_TRUE(SpanHasColours(screen, 1, 1, 80, 7, 0));
    EXPECT_EQ(TrimmedRow(screen, 3), "");
    ASSERT_FALSE(session.pauses().empty());
    EXPECT_EQ(session.pauses().back().milliseconds, 500);
    EXPECT_EQ(TrimmedRow(session.pauses().back().screen, 1), "QORVEL 2.1 shutdown...");
  }
}

TEST(KeyLoop, KeysTypedDuringAPauseAreReadAfterwardsInOrder) {
  // Enter on "Close" with no source pauses on its refusal; the keys after it still count.
  Session session;
  // Command(2) leaves the highlight on entry 2; Down, Down and Up then take it to 3, 4 and back to
  // 3. A key lost during the pause would give another entry.
  const auto result = session.Run(KeyScript{}.Command(2).Down().Down().Up());
  EXPECT_TRUE(result.scriptRanOut);
  EXPECT_NE(session.FindPause("File is not open, nothing to close.", 20), nullptr);
  EXPECT_EQ(session.state().menu.selectedCommand, 3);
}

TEST(ClearMessageArea, BlanksColumns1To77OfRows20To23Only) {
  Session session;
  session.Prepare();
  Console& console = session.console();
  // Rows 19 and 24 are filled as well, so that clearing one row too many on either side would
  // show.
  for (int row = 19; row <= 24; ++row) {
    console.MoveCursor(1, row);
    console.Write(std::string(80, '#'));
  }
  console.SetForeground(15);
  console.SetBackground(0);
  ClearMessageArea(console);
  const Screen& screen = console.screen();
  EXPECT_EQ(RowText(screen, 19), std::string(80, '#'));
  for (int row = 20; row <= 23; ++row) {
    // Columns 78 to 80 keep their marks, which fixes the right edge of the area at column 77.
    EXPECT_EQ(RowText(screen, row), std::string(77, ' ') + "###") << "row " << row;
  }
  EXPECT_EQ(RowText(screen, 24), std::string(80, '#'));
}

// A refusal with a long name or reason is cut to the 77 columns ClearMessageArea blanks, so
// nothing of it stays behind for a shorter message to show.
TEST(ShowRefusal, WritesNoFurtherThanColumn77AndLeavesNothingAfterTheArea) {
  Session session;
  session.Prepare();
  Console& console = session.console();
  console.SetBackground(0);
  const std::string name(248, 'N');
  // In full this message would take 331 columns. The fixed texts stay whole and take 8, 31 and 21,
  // 60 together, which leaves 17 of the 77: the name shrinks to the three dots, and the reason
  // gets 14, "Operation n" and its dots.
  ShowRefusal(console, 20,
              MessageLine("Texture ")
                  .AppendName(name)
                  .Append(": work file cannot be created (")
                  .AppendReason("Operation not permitted")
                  .Append("), nothing was split."));
  // One refusal makes one pause, and the screen recorded with it is the one the user sees while
  // the message stands.
  ASSERT_EQ(session.pauses().size(), 1u);
  const Screen& shown = session.pauses().back().screen;
  EXPECT_EQ(RowText(shown, 20),
            "Texture ...: work file cannot be created (Operation n...), nothing was split.   ");
  EXPECT_TRUE(SpanHasColours(shown, 1, 20, 77, 12, 0));
  EXPECT_EQ(TrimmedRow(shown, 21), "");
  EXPECT_EQ(session.pauses().back().milliseconds, 1000);

  ClearMessageArea(console);
  ShowRefusal(console, 20, "File is not open, nothing to list.");
  const Screen& after = session.pauses().back().screen;
  EXPECT_EQ(TrimmedRow(after, 20), "File is not open, nothing to list.");
  for (int row = 21; row <= 24; ++row) EXPECT_EQ(TrimmedRow(after, row), "") << "row " << row;
}

TEST(DrawScreen, CutsLongNamesWhereTheirFieldsEnd) {
  Session session;
  session.Prepare();
  ToolState& state = session.state();
  Console& console = session.console();
  ResetToolState(state);
  // The marks show exactly which columns DrawScreen writes: what it leaves alone keeps its '#'.
  for (int row : {3, 4, 7, 8, 9}) {
    console.MoveCursor(1, row);
    console.Write(std::string(80, '#'));
  }
  state.brush.sourceName = std::string(200, 's');
  state.brush.textureCount = 3;
  state.brush.textureNames[1] = std::string(248, 't');
  // This name fits its field to the last column; the one before it is far too long and the one
  // after it far too short, so all three must end at the same place.
  state.brush.textureNames[2] = std::string(47, 'u');
  state.brush.textureNames[3] = "short";
  DrawScreen(state.brush, state.menu, console);
  const Screen& screen = console.screen();
  // The label takes 8 columns and the name 63, so the field ends at column 71 and the last 9 marks
  // remain.
  EXPECT_EQ(RowText(screen, 3), "Source: " + std::string(63, 's') + std::string(9, '#'));
  EXPECT_EQ(RowText(screen, 4), std::string(80, '#')) << "row 4 untouched";
  EXPECT_EQ(TextAt(screen, 33, 7, 48), std::string(47, 't') + "#");
  EXPECT_EQ(TextAt(screen, 33, 8, 48), std::string(47, 'u') + "#");
  // A short name is padded with blanks to the 47 columns of its field, 33 to 79, so that a redraw
  // covers a longer name shown there before.
  EXPECT_EQ(TextAt(screen, 33, 9, 48), "short" + std::string(42, ' ') + "#");
  // No file is opened in this test: a source name in the brush is enough for this colour.
  EXPECT_TRUE(SpanHasColours(screen, 9, 3, 63, 10, 0)) << "an open source shows in light green";
  EXPECT_TRUE(SpanHasColours(screen, 33, 7, 47, 2, 0)) << "listed textures in green";
}

/// A polygon whose header names `texture` after its first seven characters, as a header
/// without the word "Texture" does: the longest name a header can hold.
std::string PolygonOfLongName(const std::string& texture) {
  // The start of the header, "   BEG ", is seven characters long, so 248 of the 255 are left for
  // the name.
  return testing::CrLf({"   BEG " + texture, "      Origin   +00001.000000", "   End Polygon"});
}

/// Columns 1 to 32 of the texture rows, and the rows the names and messages must leave
/// alone, are as the start-up left them.
void ExpectMenuAndEmptyRowsAsAtStart(const Screen& screen, const Screen& first) {
  // Row 3 is left out because it shows the name of the opened source. Rows 7 to 16 are compared up
  // to column 32, as the names begin at 33 and the total changes on row 16.
  for (int row : {1, 2, 4, 5, 6, 17, 18, 19, 20, 21, 22, 23, 24, 25}) {
    EXPECT_EQ(RowText(screen, row), RowText(first, row)) << "row " << row;
  }
  for (int row = 7; row <= 16; ++row) {
    EXPECT_EQ(TextAt(screen, 1, row, 32), TextAt(first, 1, row, 32)) << "row " << row;
  }
}

// The table keeps the whole names; the screen shows each one up to column 79, on its row,
// the overflow names on row 15 too, and nothing of them reaches the menu or the next row.
TEST(MainScreen, ShowsLongTextureNamesCutAtColumn79AndTheTableKeepsThemWhole) {
  Session session;
  const Screen first = FirstScreen(session);
  // The different endings, well past column 79, make a name cut short in the table fail the
  // comparison.
  const std::string longest = std::string(239, 'L') + "LASTCHARS";
  const std::string overflow = std::string(200, 'O') + "END";
  std::string brush = "Begin PolyList\r\n" + PolygonOfLongName(longest);
  // Together with the longest name these seven fill all eight slots, so the overflow name that
  // follows replaces T8.
  for (int n = 2; n <= 8; ++n) brush += PolygonOfLongName(testing::Numbered("T", n));
  brush += PolygonOfLongName(overflow) + "End PolyList\r\n";
  ASSERT_EQ(longest.size(), 248u) << "the most a header's 255 characters hold";
  session.WriteFile("brush.t3d", brush);
  // List is the fifth entry; Up(4) brings the highlight back to the first, as on the start-up
  // screen this one is compared with.
  session.Run(KeyScript{}.Open("brush.t3d").Command(testing::entry::kList).Up(4));

  const ToolState& state = session.state();
  EXPECT_EQ(state.brush.textureCount, 8);
  EXPECT_EQ(state.brush.textureNames[1].view(), longest);
  EXPECT_EQ(state.brush.textureNames[8].view(), overflow);
  const Screen& screen = session.terminal().presented();
  EXPECT_EQ(TextAt(screen, 33, 7, 48), longest.substr(0, 47) + " ");
  EXPECT_EQ(TextAt(screen, 33, 8, 48), "T2" + std::string(46, ' '));
  EXPECT_EQ(TextAt(screen, 33, 14, 48), overflow.substr(0, 47) + " ");
  EXPECT_EQ(TextAt(screen, 33, 15, 48), overflow.substr(0, 47) + " ") << "the overflow row";
  EXPECT_EQ(TextAt(screen, 30, 16, 8), "Total: 8");
  ExpectMenuAndEmptyRowsAsAtStart(screen, first);
}

// Each case is run up to its prompt and then used twice over: left in the middle of typing to look
// at the row, and finished with Enter to see what remains.
struct PromptCase {
  const char* what;
  KeyScript toPrompt;
  std::string prompt;  ///< from column 1 of `row`
  int row;
  std::string typed;
  std::string afterEnter;  ///< the message on row 21 once the name is read
};

// A name longer than the room after its prompt scrolls within the prompt's row up to column
// 77, with Home and End moving the view; once read, the row shows nothing of it, and
// nothing else of the screen moved or kept a trace of it.
TEST(MainScreen, TypedNamesStayOnThePromptsRowAndGoOnceRead) {
  const std::string sourceName = std::string(250, 'b') + ".t3d";
  // Save as is reached after listing and splitting, and its case copies this script, so adding a
  // command there does not change the original.
  KeyScript split;
  split.Open(sourceName).Command(testing::entry::kList).Command(testing::entry::kSplit);
  const PromptCase cases[] = {
      {"Open file", KeyScript{}.Command(testing::entry::kOpenFile), "File name: ", 22, sourceName,
       "File is open."},
      {"Save as", KeyScript(split).Command(testing::entry::kSaveAs),
       "File name (NOTE: file will be overwritten if exist): ", 20, std::string(250, 'o'),
       "File is open, storing..."},
  };
  for (const PromptCase& c : cases) {
    // "File name: " is 11 characters and leaves 66 columns for typing; the longer Save as prompt
    // is 53 and leaves 24.
    const int field = layout::kMessageAreaWidth - static_cast<int>(c.prompt.size());
    // At the end of the name one cell is kept for the cursor, so 65 characters show after the
    // short prompt: 254 + 1 - 66 starts the text at index 189. The typed name must be at least
    // field - 1 long, or the subtraction wraps below zero.
    const std::string end = c.typed.substr(c.typed.size() + 1 - field) + " ";
    for (const bool home : {false, true}) {
      Session session;
      session.WriteFile(sourceName, testing::PolyList({testing::Polygon("A", "1")}));
      KeyScript keys = c.toPrompt;
      keys.Type(c.typed);
      if (home) keys.Key(keys::kHome, true);
      session.Run(keys);
      const Screen& typing = session.screen();
      const std::string shown = home ? c.typed.substr(0, static_cast<size_t>(field)) : end;
      EXPECT_EQ(RowText(typing, c.row), c.prompt + shown + "   ") << c.what;
      const int echoed = field - (home ? 0 : 1);  // at the end the cursor's cell is free
      EXPECT_TRUE(
          SpanHasColours(typing, static_cast<int>(c.prompt.size()) + 1, c.row, echoed, 14, 0))
          << c.what;
      // After Home the cursor stands on the first cell behind the prompt, column 12 for "File
      // name: "; otherwise it waits in the last column of the area.
      EXPECT_EQ(typing.cursorColumn, home ? static_cast<int>(c.prompt.size()) + 1 : 77) << c.what;
      EXPECT_EQ(TextAt(typing, 1, 1, 13), "QORVEL v. 2.1") << c.what << ": nothing scrolled";
      for (int row = c.row + 1; row <= 25; ++row) {
        EXPECT_EQ(TrimmedRow(typing, row), "") << c.what << ", row " << row;
      }
    }
    // A fresh session repeats the keys and presses Enter, so the runs that stopped in the middle
    // of typing have no part in this result.
    Session session;
    session.WriteFile(sourceName, testing::PolyList({testing::Polygon("A", "1")}));
    KeyScript keys = c.toPrompt;
    session.Run(keys.Type(c.typed).Enter());
    // The message pauses the program, so the screen recorded there shows the prompt's row just
    // after the name was read.
    const testing::PauseRecord* read = session.FindPause(c.afterEnter, 21);
    ASSERT_NE(read, nullptr) << c.what;
    EXPECT_EQ(TrimmedRow(read->screen, c.row), "") << c.what << ": the name is gone once read";
    const Screen& screen = session.screen();
    for (int row = 19; row <= 25; ++row) {
      EXPECT_EQ(TrimmedRow(screen, row), "") << c.what << ", row " << row;
    }
    EXPECT_EQ(TextAt(screen, 1, 1, 13), "QORVEL v. 2.1") << c.what;
    // This holds for Save as too: the name typed there must not replace that of the source, which
    // is shown cut to 63 characters but stored whole.
    EXPECT_EQ(RowText(screen, 3), "Source: " + sourceName.substr(0, 63) + std::string(9, ' '))
        << c.what;
    EXPECT_EQ(session.state().brush.sourceName.view(), sourceName) << c.what;
  }
}

TEST(DrawScreen, OrderingModeDimsTheMenuAndHighlightsTheTextureName) {
  Session session;
  session.Prepare();
  ToolState& state = session.state();
  Console& console = session.console();
  ResetToolState(state);
  state.brush.textureCount = 2;
  state.brush.textureNames[1] = "Alpha";
  state.brush.textureNames[2] = "Beta";
  state.menu.selectedTexture = 2;
  state.menu.orderingMode = true;
  DrawScreen(state.brush, state.menu, console);
  const Screen& screen = console.screen();
  // The first command is still the selected one and keeps its bar, with the text in 8 instead of
  // 0; the other entries change from 11 to 1.
  EXPECT_TRUE(SpanHasColours(screen, 1, 7, 27, 8, 7));
  EXPECT_TRUE(SpanHasColours(screen, 1, 8, 27, 1, 0));
  // Names not selected turn from 2 to 10 while ordering, and the selected one gets the 0 on 7 that
  // marks a menu entry otherwise.
  EXPECT_TRUE(SpanHasColours(screen, 33, 7, 5, 10, 0));
  EXPECT_TRUE(SpanHasColours(screen, 33, 8, 4, 0, 7));
  // Beta fills columns 33 to 36, so the check starts at 37 and runs on to column 79, the end of
  // the field.
  EXPECT_TRUE(SpanHasColours(screen, 37, 8, 43, 0, 0)) << "the bar covers the name only";
}

}  // namespace
}  // namespace qorvel
