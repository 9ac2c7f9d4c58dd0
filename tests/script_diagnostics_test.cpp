/*
 * Pins the exact wording of the script commands' messages and the escaping that file names go
 * through on their way into them. The line builders put the program's name in front and a newline
 * behind, and hand the text back as a string. Losses take two steps: Note fills a SplitLosses,
 * which is then rendered either as a refusal (what would be lost) or as a warning (what was lost).
 * Whole strings are compared, so a changed word, blank or newline fails here.
 */
#include <gtest/gtest.h>

#include <string>

#include "brush/brush_loops.hpp"
#include "platform/line_file.hpp"
#include "script/diagnostics.hpp"

namespace qorvel::script {
namespace {

TEST(FileErrorLine, NamesProgramFileWhatAndWhy) {
  EXPECT_EQ(FileErrorLine("brushes/wall.t3d", "cannot read", "no such file"),
            "qorvel: brushes/wall.t3d: cannot read (no such file)\n");
  // Backslashes in a path stay single in a message, while PrintedName doubles them.
  EXPECT_EQ(FileErrorLine("C:\\maps\\a.t3d", "cannot replace", "access denied"),
            "qorvel: C:\\maps\\a.t3d: cannot replace (access denied)\n");
  // ESC and BEL come out as \x1b and \x07, so a file name cannot set the terminal's title; the
  // printable "]0;x" between them stays.
  EXPECT_EQ(FileErrorLine("evil\x1b]0;x\x07.t3d", "cannot read", "no such file"),
            "qorvel: evil\\x1b]0;x\\x07.t3d: cannot read (no such file)\n");
}

TEST(ErrorLine, StartsWithTheProgramsName) {
  EXPECT_EQ(ErrorLine("unknown option \"--x\""), "qorvel: unknown option \"--x\"\n");
  // The reason is worded as ParseRegroupOrder words it; this line adds the file and the option it
  // belongs to.
  EXPECT_EQ(OrderErrorLine("a.t3d", "no texture \"Wals\" in the table"),
            "qorvel: a.t3d: --regroup: no texture \"Wals\" in the table\n");
}

TEST(AppendMessageText, KeepsUtf8AndEscapesWhatATerminalWouldObey) {
  // A control byte, a C1 character and each byte of a malformed sequence become \xNN in lower-case
  // hex, while a well-formed character stays whole. So C2 9B is escaped, but C2 A0, just past the
  // C1 range, is kept. Two of the literals are split because a hex escape in C++ takes every hex
  // digit that follows: unsplit, \x7fb would be read as one value.
  const struct {
    // A std::string, since the last row holds a NUL that would end a C string early.
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain.t3d", "plain.t3d"},
      {"\xd0\xba\xd0\xb8\xd1\x81\xd1\x82\xd1\x8c.t3d",
       "\xd0\xba\xd0\xb8\xd1\x81\xd1\x82\xd1\x8c.t3d"},
      {"\xe2\x96\x91\xf0\x9f\x99\x82", "\xe2\x96\x91\xf0\x9f\x99\x82"},
      {"a\x7f"
       "b",
       "a\\x7fb"},
      {"\xc2\x9b"
       "31m",
       "\\xc2\\x9b31m"},  // CSI as a C1 character
      {"\xc2\xa0", "\xc2\xa0"},
      {"\xff\xfe", "\\xff\\xfe"},
      {"\xe2\x96", "\\xe2\\x96"},  // cut short
      {"\xc0\xaf", "\\xc0\\xaf"},  // overlong "/"
      {std::string("a\0b", 3), "a\\x00b"},
  };
  for (const auto& c : cases) {
    std::string shown;
    AppendMessageText(shown, c.text);
    EXPECT_EQ(shown, c.shown) << c.shown;
  }
  EXPECT_EQ(QuotedText("x\ty"), "\"x\\x09y\"");
}

// Each kind in both tenses, once and more than once; a kind that comes once names no count.
TEST(SplitLossLines, NameEachKindAsARefusalAndAsAWarning) {
  const struct {
    SplitLoss kind;
    // Also picks the grammar: 1 gives "1 line ... was lost", 12 gives "12 lines ... were lost".
    std::size_t count;
    const char* refusal;  ///< after "qorvel: a.t3d: "
    const char* warning;  ///< after "qorvel: a.t3d: warning: "
  } cases[] = {
      {SplitLoss::kOutsideList, 1, "1 line outside the polygon list would be lost (first: line 3)",
       "1 line outside the polygon list was lost (first: line 3)"},
      {SplitLoss::kOutsideList, 12,
       "12 lines outside the polygon list would be lost (first: line 3)",
       "12 lines outside the polygon list were lost (first: line 3)"},
      {SplitLoss::kAfterListEnd, 1,
       "1 line after the end-of-list line would be lost (first: line 3)",
       "1 line after the end-of-list line was lost (first: line 3)"},
      {SplitLoss::kAfterListEnd, 2,
       "2 lines after the end-of-list line would be lost (first: line 3)",
       "2 lines after the end-of-list line were lost (first: line 3)"},
      {SplitLoss::kAfterEndOfText, 1, "1 line after a Ctrl-Z would be lost (first: line 3)",
       "1 line after a Ctrl-Z was lost (first: line 3)"},
      {SplitLoss::kAfterEndOfText, 2, "2 lines after a Ctrl-Z would be lost (first: line 3)",
       "2 lines after a Ctrl-Z were lost (first: line 3)"},
      {SplitLoss::kInsidePolygon, 1, "1 other line inside a polygon would be lost (first: line 3)",
       "1 other line inside a polygon was lost (first: line 3)"},
      {SplitLoss::kInsidePolygon, 2, "2 other lines inside polygons would be lost (first: line 3)",
       "2 other lines inside polygons were lost (first: line 3)"},
      {SplitLoss::kEmptyName, 1,
       "1 polygon with an empty texture name would be lost (first: line 3)",
       "1 polygon with an empty texture name was lost (first: line 3)"},
      {SplitLoss::kEmptyName, 2,
       "2 polygons with an empty texture name would be lost (first: line 3)",
       "2 polygons with an empty texture name were lost (first: line 3)"},
      {SplitLoss::kUnended, 1, "1 polygon without its end line would be lost (first: line 3)",
       "1 polygon without its end line was lost (first: line 3)"},
      {SplitLoss::kUnended, 2, "2 polygons without their end line would be lost (first: line 3)",
       "2 polygons without their end line were lost (first: line 3)"},
      {SplitLoss::kPastPolygonEnd, 1,
       "1 line of a polygon over 1005 lines would be lost (first: line 3)",
       "1 line of a polygon over 1005 lines was lost (first: line 3)"},
      {SplitLoss::kPastPolygonEnd, 2,
       "2 lines of polygons over 1005 lines would be lost (first: line 3)",
       "2 lines of polygons over 1005 lines were lost (first: line 3)"},
      {SplitLoss::kCutLine, 1, "1 line longer than 255 characters would be cut (first: line 3)",
       "1 line longer than 255 characters was cut (first: line 3)"},
      {SplitLoss::kCutLine, 2, "2 lines longer than 255 characters would be cut (first: line 3)",
       "2 lines longer than 255 characters were cut (first: line 3)"},
      {SplitLoss::kListEndChanged, 1,
       "the end-of-list line would be rewritten as \"End PolyList\" (line 3)",
       "the end-of-list line was rewritten as \"End PolyList\" (line 3)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refusal);
    SplitLosses losses;
    for (std::size_t line = 3; line < 3 + c.count; ++line) losses.Note(c.kind, line);
    EXPECT_EQ(SplitLossLines("a.t3d", losses), "qorvel: a.t3d: " + std::string(c.refusal) + "\n");
    // The same losses are rendered a second time, so rendering them must not use them up.
    EXPECT_EQ(SplitLossWarnings("a.t3d", losses),
              "qorvel: a.t3d: warning: " + std::string(c.warning) + "\n");
  }
  // With nothing noted the result is empty, without even the program's name, so no stray line can
  // appear.
  SplitLosses none;
  EXPECT_EQ(SplitLossLines("a.t3d", none), "");
  EXPECT_EQ(SplitLossWarnings("a.t3d", none), "");
}

// Only the bare reason comes back, with no prefix, full stop or newline.
TEST(ResultCodeReason, SaysWhatTheCodeMeans) {
  EXPECT_EQ(ResultCodeReason(result::kFileNotFound), "File not found");
  EXPECT_EQ(ResultCodeReason(result::kPathNotFound), "Path not found");
  EXPECT_EQ(ResultCodeReason(result::kAccessDenied), "Access denied");
  EXPECT_EQ(ResultCodeReason(result::kDiskWriteError), "Disk write error");
  EXPECT_EQ(ResultCodeReason(result::kFileNotOpen), "File not open");
  EXPECT_EQ(ResultCodeReason(result::kInvalidName), "Invalid file name");
}

}  // namespace
}  // namespace qorvel::script
