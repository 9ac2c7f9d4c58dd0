/*
 * Checks the exact text of error reports, from the line formats down to single bytes.
 * FileErrorLine, ErrorLine and OrderErrorLine each give one line that starts with the program's
 * name and ends with a line feed, while AppendMessageText and QuotedText turn bytes a terminal
 * could act on into \x and two hex digits. The last test ties result codes to their wording.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/line_file.hpp"
#include "script/diagnostics.hpp"

namespace qorvel::script {
namespace {

TEST(FileErrorLine, NamesProgramFileWhatAndWhy) {
  EXPECT_EQ(FileErrorLine("brushes/wall.t3d", "cannot read", "no such file"),
            "qorvel: brushes/wall.t3d: cannot read (no such file)\n");
  EXPECT_EQ(FileErrorLine("C:\\maps\\a.t3d", "cannot replace", "access denied"),
            "qorvel: C:\\maps\\a.t3d: cannot replace (access denied)\n");
  EXPECT_EQ(FileErrorLine("evil\x1b]0;x\x07.t3d", "cannot read", "no such file"),
            "qorvel: evil\\x1b]0;x\\x07.t3d: cannot read (no such file)\n");
}

TEST(ErrorLine, StartsWithTheProgramsName) {
  EXPECT_EQ(ErrorLine("unknown option \"--x\""), "qorvel: unknown option \"--x\"\n");
  EXPECT_EQ(OrderErrorLine("a.t3d", "no texture \"Wals\" in the table"),
            "qorvel: a.t3d: --regroup: no texture \"Wals\" in the table\n");
}

TEST(AppendMessageText, KeepsUtf8AndEscapesWhatATerminalWouldObey) {
  // Whole UTF-8 sequences are judged, not single bytes: C2 9B is a control character and both its
  // bytes are escaped, while C2 A0 is kept as it stands. Malformed sequences are escaped byte by
  // byte.
  const struct {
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
    // Fresh for each case, because AppendMessageText adds to what the string already holds.
    std::string shown;
    AppendMessageText(shown, c.text);
    EXPECT_EQ(shown, c.shown) << c.shown;
  }
  EXPECT_EQ(QuotedText("x\ty"), "\"x\\x09y\"");
}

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
