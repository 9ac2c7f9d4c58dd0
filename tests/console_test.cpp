/*
 * Drives a Console on a scripted terminal that hands out a fixed list of keys, keeps its own clock
 * and records pauses with the screen shown. The first tests write and move, then compare text,
 * colours and the cursor on an 80 by 25 screen counted from 1. The ConsoleTypedLine tests feed
 * keys to GetTypedLine and check the line returned and the field it was edited in. ConsoleEditing
 * runs the short editing rules from a table, adding Enter to each entry.
 */
#include "platform/console/console.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "support/screen_text.hpp"
#include "support/scripted_terminal.hpp"

namespace qorvel {
namespace {

using testing::RowText;
using testing::ScriptedTerminal;
using testing::TextAt;
using testing::TrimmedRow;

std::vector<Key> Typed(const std::string& text) {
  std::vector<Key> keys;
  for (char c : text) keys.push_back({static_cast<uint8_t>(c), false});
  return keys;
}

// Takes the left list by value and appends to that copy, so shared lists such as kEnter stay
// unchanged and sums can be chained.
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<Key> kEnter{{keys::kEnter, false}};

TEST(Console, PauseSincePresentCountsTheWorkDoneBehindTheShownScreen) {
  ScriptedTerminal terminal;
  Console console(terminal);
  console.Write("done.");
  console.Present();
  // Present starts the count, so 200 ms of work leave 500 - 200 = 300 ms to wait.
  terminal.Advance(200);  // work behind the message
  console.PauseSincePresent(500);
  ASSERT_EQ(terminal.pauses().size(), 1u);
  EXPECT_EQ(terminal.pauses()[0].milliseconds, 300);
  EXPECT_EQ(TextAt(terminal.pauses()[0].screen, 1, 1, 5), "done.");

  console.Present();
  // 700 ms exceed the 500 asked for, so no pause is recorded at all, not even one of zero.
  terminal.Advance(700);
  console.PauseSincePresent(500);
  EXPECT_EQ(terminal.pauses().size(), 1u) << "work longer than the pause leaves none";
}

TEST(Console, MoveCursorOutsideTheScreenChangesNothing) {
  ScriptedTerminal terminal;
  Console console(terminal);
  console.MoveCursor(10, 5);
  // Each side is missed by one, then both coordinates are bad at once. A bad coordinate cancels
  // the whole move: {81, 20} must not take row 20, nor stop at column 80.
  for (auto [column, row] : {std::pair{81, 20}, {0, 5}, {10, 0}, {10, 26}, {-1, -1}}) {
    console.MoveCursor(column, row);
    EXPECT_EQ(console.screen().cursorColumn, 10) << column << "," << row;
    EXPECT_EQ(console.screen().cursorRow, 5) << column << "," << row;
  }
  console.MoveCursor(80, 25);
  EXPECT_EQ(console.screen().cursorColumn, 80);
  EXPECT_EQ(console.screen().cursorRow, 25);
}

TEST(Console, BackgroundKeepsOnlyTheLowThreeBits) {
  ScriptedTerminal terminal;
  Console console(terminal);
  console.SetForeground(14);
  // The value kept is given & 7: 9 is 1001 in binary and leaves 1, while 8 leaves 0.
  for (auto [given, kept] : {std::pair{0, 0}, {7, 7}, {8, 0}, {9, 1}, {15, 7}}) {
    console.SetBackground(given);
    EXPECT_EQ(console.background(), kept) << given;
    EXPECT_EQ(console.foreground(), 14) << "the text colour stays";
  }
}

TEST(Console, WritingWrapsAfterColumn80) {
  ScriptedTerminal terminal;
  Console console(terminal);
  console.MoveCursor(75, 3);
  console.Write("abcdefgh");
  EXPECT_EQ(TextAt(console.screen(), 75, 3, 6), "abcdef");
  EXPECT_EQ(TextAt(console.screen(), 1, 4, 2), "gh");
  EXPECT_EQ(console.screen().cursorColumn, 3);
  EXPECT_EQ(console.screen().cursorRow, 4);
}

TEST(Console, WritingBelowRow25ScrollsWithABlankRowInTheCurrentColours) {
  ScriptedTerminal terminal;
  Console console(terminal);
  console.MoveCursor(1, 2);
  console.Write("second");
  console.MoveCursor(78, 25);
  console.SetForeground(12);
  console.SetBackground(1);
  // x, y and z fill columns 78 to 80; w needs a row 26, so all rows move up one and it lands in
  // column 1 of the new row 25. The 79 cells after it must carry the colours set here, 12 on 1.
  console.Write("xyzw");
  EXPECT_EQ(TrimmedRow(console.screen(), 1), "second");
  EXPECT_EQ(TextAt(console.screen(), 78, 24, 3), "xyz");
  EXPECT_EQ(TextAt(console.screen(), 1, 25, 1), "w");
  EXPECT_TRUE(testing::SpanHasColours(console.screen(), 2, 25, 79, 12, 1));
}

TEST(Console, EndLineGoesToTheNextRowAndScrollsOnTheLast) {
  ScriptedTerminal terminal;
  Console console(terminal);
  console.MoveCursor(40, 24);
  console.EndLine();
  EXPECT_EQ(console.screen().cursorColumn, 1);
  EXPECT_EQ(console.screen().cursorRow, 25);
  console.Write("last");
  console.EndLine();
  EXPECT_EQ(console.screen().cursorRow, 25);
  EXPECT_EQ(TrimmedRow(console.screen(), 24), "last");
}

// The command interpreter sees the Console only as its output: a carriage return writes
// over the row from column 1, a line feed goes on below, a wrapped line returns on its
// last row.
TEST(Console, AsTheCommandInterpretersOutputReturnsToTheStartOfTheCursorsRow) {
  ScriptedTerminal terminal;
  Console console(terminal);
  console.MoveCursor(30, 10);
  CommandOutput& output = console;
  output.Write("12345");
  output.ReturnToLineStart();
  output.Write("ab");
  // Returning goes to column 1, not to column 30 where the text began, and erases nothing: ab, 27
  // blanks, then 12345 still at column 30.
  EXPECT_EQ(TrimmedRow(console.screen(), 10), "ab                           12345");
  output.EndLine();
  // 85 characters fill row 11 and put five on row 12, so the return stops at the start of row 12
  // and y replaces its first x.
  output.Write(std::string(85, 'x'));
  output.ReturnToLineStart();
  output.Write("y");
  EXPECT_EQ(TrimmedRow(console.screen(), 11), std::string(80, 'x'));
  EXPECT_EQ(TrimmedRow(console.screen(), 12), "yxxxx");
  output.Present();
  EXPECT_GE(terminal.presentCount(), 1u);
}

TEST(Console, ClearScreenUsesTheCurrentColoursAndHomesTheCursor) {
  ScriptedTerminal terminal;
  Console console(terminal);
  console.MoveCursor(5, 5);
  console.Write("text");
  console.SetForeground(10);
  console.SetBackground(2);
  console.ClearScreen();
  EXPECT_EQ(TrimmedRow(console.screen(), 5), "");
  EXPECT_TRUE(testing::SpanHasColours(console.screen(), 1, 25, 80, 10, 2));
  EXPECT_EQ(console.screen().cursorColumn, 1);
  EXPECT_EQ(console.screen().cursorRow, 1);
}

TEST(Console, TwoPartKeysReadAsZeroThenTheirSecondCode) {
  ScriptedTerminal terminal(
      {{keys::kKeypadEnter, true}, {keys::kKeypadSlash, true}, {'a', false}, {keys::kUp, true}});
  Console console(terminal);
  // Four keys give seven reads: a two-part key takes two calls, the first of which returns 0.
  const uint8_t expected[] = {0, 28, 0, 53, 'a', 0, 72};
  for (uint8_t code : expected) EXPECT_EQ(console.GetKey(), code);
}

TEST(Console, PauseShowsTheScreenAndWaits) {
  ScriptedTerminal terminal;
  Console console(terminal);
  console.Write("visible");
  console.Pause(1000);
  ASSERT_EQ(terminal.pauses().size(), 1u);
  EXPECT_EQ(terminal.pauses()[0].milliseconds, 1000);
  EXPECT_EQ(TrimmedRow(terminal.pauses()[0].screen, 1), "visible");
}

TEST(ConsoleTypedLine, EchoesInTheCurrentColoursAndEndsTheLine) {
  ScriptedTerminal terminal(Typed("name.t3d") + kEnter);
  Console console(terminal);
  console.MoveCursor(12, 22);
  console.SetForeground(14);
  const Line line = console.GetTypedLine();
  EXPECT_EQ(line, "name.t3d");
  EXPECT_EQ(TextAt(console.screen(), 12, 22, 8), "name.t3d");
  EXPECT_TRUE(testing::SpanHasColours(console.screen(), 12, 22, 8, 14, 0));
  EXPECT_EQ(console.screen().cursorColumn, 1);
  EXPECT_EQ(console.screen().cursorRow, 23);
}

TEST(ConsoleTypedLine, KeypadEnterEndsInputToo) {
  ScriptedTerminal terminal(Typed("ab") + std::vector<Key>{{keys::kKeypadEnter, true}});
  Console console(terminal);
  EXPECT_EQ(console.GetTypedLine(), "ab");
}

/// `length` characters that differ from their neighbours, so a shown part tells where it is from.
std::string Pattern(size_t length) {
  std::string text;
  // The letters repeat after 26, so a view off by a multiple of 26 would look the same.
  for (size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

/// Fills rows 1 to 24 with "#" but for columns 12 to 77 of row 22, the field of a prompt
/// that ends at column 11, and puts the cursor at its start.
void FillAroundField(Console& console) {
  // Stops short of row 25, where writing past column 80 would scroll the whole frame up. In row
  // 22, 11 + 66 + 3 makes the full 80 columns.
  for (int row = 1; row <= 24; ++row) {
    console.MoveCursor(1, row);
    console.Write(row == 22 ? std::string(11, '#') + std::string(66, ' ') + "###"
                            : std::string(80, '#'));
  }
  console.MoveCursor(12, 22);
}

/// Every row but 22 as FillAroundField left it, and row 22 with `field` in columns 12 to 77.
void ExpectOnlyTheField(const Screen& screen, const std::string& field, const std::string& what) {
  ASSERT_EQ(field.size(), 66u) << what;
  for (int row = 1; row <= 24; ++row) {
    if (row == 22) continue;
    EXPECT_EQ(RowText(screen, row), std::string(80, '#')) << what << ", row " << row;
  }
  EXPECT_EQ(TrimmedRow(screen, 25), "") << what << ": nothing scrolled in";
  EXPECT_EQ(RowText(screen, 22), std::string(11, '#') + field + "###") << what;
}

TEST(ConsoleTypedLine, HoldsAt254CharactersShownWithinItsRowAndIgnoresTheRest) {
  const std::string typed = Pattern(254);
  // 256 characters are typed against a limit of 254, so y and z are dropped while Enter still ends
  // the line.
  ScriptedTerminal terminal(Typed(typed + "yz") + kEnter);
  Console console(terminal);
  FillAroundField(console);
  const Line line = console.GetTypedLine();
  EXPECT_EQ(line, typed);
  // The last 65 characters and the cursor's cell after them: the 255th changed nothing.
  ExpectOnlyTheField(console.screen(), typed.substr(254 - 65) + " ", "after Enter");
  EXPECT_EQ(console.screen().cursorColumn, 1);
  EXPECT_EQ(console.screen().cursorRow, 23);
}

struct ViewCase {
  const char* what;
  std::vector<Key> keys;
  std::string field;  ///< columns 12 to 77 of the row
  // Column on the screen after the last key: 12 + edit position - first character shown.
  int cursorColumn;
};

// A line longer than its field scrolls within it as the edit position moves, and only as
// far as keeps that position in sight; where the end of the line leaves cells free, the
// view moves back towards the start. The keys end before Enter, so the screen is as typing
// left it.
TEST(ConsoleTypedLine, ScrollsALongLineWithinItsFieldWithTheEditPosition) {
  const std::string text = Pattern(100);
  const std::vector<Key> typed = Typed(text);
  const auto times = [](Key key, int count) { return std::vector<Key>(count, key); };
  const Key left{keys::kLeft, true};
  const Key right{keys::kRight, true};
  const Key home{keys::kHome, true};
  const Key end{keys::kEnd, true};
  const Key backspace{keys::kBackspace, false};
  // With 100 characters the view starts at 35: 65 characters, then the cursor's cell at column 77.
  // Ten Lefts put the edit position at 90, column 12 + 90 - 35 = 67, with no scroll. Seventy put
  // it at 30, left of the view, so the view starts at 30. From Home, seventy Rights need 70 - 65 =
  // 5 as the start. Five Backspaces leave 95 characters, and the view moves back to 30.
  const ViewCase cases[] = {
      {"typed to the end", typed, text.substr(35) + " ", 77},
      {"Home shows the start", typed + std::vector<Key>{home}, text.substr(0, 66), 12},
      {"End after Home shows the end again", typed + std::vector<Key>{home, end},
       text.substr(35) + " ", 77},
      {"Left within the field moves the cursor alone", typed + times(left, 10),
       text.substr(35) + " ", 67},
      {"Left past the field's start scrolls", typed + times(left, 70), text.substr(30, 66), 12},
      {"Right past the field's end scrolls", typed + std::vector<Key>{home} + times(right, 70),
       text.substr(5, 66), 77},
      {"a character after Home overwrites in view", typed + std::vector<Key>{home} + Typed("Z"),
       "Z" + text.substr(1, 65), 13},
      {"Backspace at the end keeps the field filled", typed + times(backspace, 5),
       text.substr(30, 65) + " ", 77},
      {"Esc erases the whole field", typed + std::vector<Key>{{keys::kEsc, false}},
       std::string(66, ' '), 12},
      {"Esc and a short line", typed + std::vector<Key>{{keys::kEsc, false}} + Typed("ab"),
       "ab" + std::string(64, ' '), 14},
  };
  for (const ViewCase& c : cases) {
    ScriptedTerminal terminal(c.keys);
    Console console(terminal);
    FillAroundField(console);
    // The throw is the way out of GetTypedLine here. A return after Enter would have moved the
    // cursor to row 23 and lost the column to be checked.
    EXPECT_THROW(console.GetTypedLine(), testing::ScriptExhausted);
    ExpectOnlyTheField(console.screen(), c.field, c.what);
    EXPECT_EQ(console.screen().cursorColumn, c.cursorColumn) << c.what;
    EXPECT_EQ(console.screen().cursorRow, 22) << c.what;
  }
}

TEST(ConsoleTypedLine, GivesTheWholeLineWhereverTheViewStands) {
  const std::string text = Pattern(200);
  ScriptedTerminal terminal(Typed(text) + std::vector<Key>{{keys::kHome, true}} + kEnter);
  Console console(terminal);
  console.MoveCursor(54, 20);
  EXPECT_EQ(console.GetTypedLine(), text);
  // The field runs from the start column to 77, so starting at 54 leaves 24 cells; columns 78 to
  // 80 stay blank. Home put the view at the start, and the line returned still has all 200
  // characters.
  EXPECT_EQ(TextAt(console.screen(), 54, 20, 27), text.substr(0, 24) + "   ");
}

struct EditCase {
  const char* what;
  std::vector<Key> keys;
  // The line GetTypedLine returns, not the keys pressed.
  const char* typed;
  const char* echoed;
};

class ConsoleEditing : public ::testing::TestWithParam<EditCase> {};

TEST_P(ConsoleEditing, GivesTheLineAndItsEcho) {
  const EditCase& c = GetParam();
  ScriptedTerminal terminal(c.keys + kEnter);
  Console console(terminal);
  EXPECT_EQ(console.GetTypedLine(), c.typed) << c.what;
  // The new console starts at row 1. Trimming drops trailing blanks, so cells rubbed out by
  // Backspace or Esc must be blank again to match.
  EXPECT_EQ(TrimmedRow(console.screen(), 1), c.echoed) << c.what;
}

const Key kLeft{keys::kLeft, true};
const Key kRight{keys::kRight, true};
const Key kHome{keys::kHome, true};
const Key kEnd{keys::kEnd, true};
const Key kBackspace{keys::kBackspace, false};
const Key kEsc{keys::kEsc, false};

// Typing replaces and does not insert: after abc and two Lefts the edit position is 1, so X takes
// the place of b. Right stops behind the last character: in ab, Left gives 1, the first Right 2,
// the second changes nothing, and c is appended. Backspace works just at the end of the line, Esc
// from the middle too.
INSTANTIATE_TEST_SUITE_P(
    Rules, ConsoleEditing,
    ::testing::Values(
        EditCase{"backspace at the end", Typed("abc") + std::vector<Key>{kBackspace}, "ab", "ab"},
        EditCase{"backspace away from the end does nothing",
                 Typed("abc") + std::vector<Key>{kLeft, kBackspace}, "abc", "abc"},
        EditCase{"a character overwrites at the edit position",
                 Typed("abc") + std::vector<Key>{kLeft, kLeft} + Typed("X"), "aXc", "aXc"},
        EditCase{"home then type", Typed("abc") + std::vector<Key>{kHome} + Typed("Z"), "Zbc",
                 "Zbc"},
        EditCase{"end returns to the end",
                 Typed("abc") + std::vector<Key>{kHome, kEnd} + Typed("d"), "abcd", "abcd"},
        EditCase{"right stops at the end",
                 Typed("ab") + std::vector<Key>{kLeft, kRight, kRight} + Typed("c"), "abc", "abc"},
        EditCase{"esc erases the line and input goes on",
                 Typed("abc") + std::vector<Key>{kEsc} + Typed("de"), "de", "de"},
        EditCase{"esc from the middle erases all of it",
                 Typed("abcd") + std::vector<Key>{kLeft, kLeft, kEsc}, "", ""},
        EditCase{"backspace on an empty line", std::vector<Key>{kBackspace}, "", ""}),
    [](const ::testing::TestParamInfo<EditCase>& info) {
      // Test names may hold letters, digits and underscores only, so "home then type" becomes
      // home_then_type. They must also be unique, so two cases have to differ in more than
      // punctuation.
      std::string name;
      for (const char* c = info.param.what; *c; ++c) name += std::isalnum(*c) ? *c : '_';
      return name;
    });

}  // namespace
}  // namespace qorvel
