// Reading lines: every kind of line end, lines across blocks, Ctrl-Z and skipping
// known lines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/line_file.hpp"
#include "support/line_file_fixture.hpp"

namespace qorvel {
namespace {

namespace fs = std::filesystem;
using LineReaderTest = testing::LineFileFixture;

using Lines = std::vector<std::string>;

struct ReadCase {
  const char* label;
  std::string content;
  Lines lines;
};

TEST_F(LineReaderTest, ReadLineSplitsAtEveryKindOfLineEnd) {
  const std::string x300(300, 'x');
  const std::string x255(255, 'x');
  const ReadCase cases[] = {
      {"empty file", "", {}},
      {"LF", "a\nb\n", {"a", "b"}},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"lone CR", "a\rb\r", {"a", "b"}},
      {"CR, LF and no end", "a\rb\nc", {"a", "b", "c"}},
      {"empty lines", "\r\n\n\r", {"", "", ""}},
      {"CR then CR LF", "a\r\r\nb", {"a", "", "b"}},
      {"LF CR is two ends", "a\n\rb", {"a", "", "b"}},
      {"Ctrl-Z ends the file",
       "a\nb\x1A"
       "c\nd\n",
       {"a", "b"}},
      {"Ctrl-Z inside a line",
       "ab\x1A"
       "cd\n",
       {"ab"}},
      {"Ctrl-Z after CR", "a\r\x1A\n", {"a"}},
      {"300 characters cut to 255", x300 + "\r\nnext\r\n", {x255, "next"}},
      {"long line ended by Ctrl-Z", x300 + "\x1A", {x255}},
      {"other bytes kept", std::string("\0\t\xff", 3) + "\n", {std::string("\0\t\xff", 3)}},
  };
  for (const ReadCase& c : cases) {
    Create("in.t3d", c.content);
    EXPECT_EQ(ReadAll("in.t3d"), c.lines) << c.label;
  }
}

TEST_F(LineReaderTest, LinesSpanningBufferRefills) {
  constexpr size_t kBuffer = LineFile::kReadBlock;
  const std::string longer(kBuffer * 2 + 17, 'y');
  const std::string prefix = longer + "\nnext\n";
  // The CR of this CR LF is the last byte of the fourth buffer: still one line end.
  const std::string atEdge = std::string(4 * kBuffer - 1 - prefix.size(), 'z') + "\r\nafter\r";
  const std::string content = prefix + atEdge;
  ASSERT_EQ(content[4 * kBuffer - 1], '\r');
  Create("big.t3d", content);
  EXPECT_EQ(ReadAll("big.t3d"),
            (Lines{std::string(255, 'y'), "next", std::string(255, 'z'), "after"}));

  LineFile file;
  file.Bind(NameOf("big.t3d"));
  file.OpenForReading();
  EXPECT_EQ(file.SizeAtOpen(), content.size());
  Line line;
  file.ReadLine(line);
  EXPECT_EQ(file.BytesRead(), longer.size() + 1);
  while (!file.AtEnd()) file.ReadLine(line);
  EXPECT_EQ(file.BytesRead(), content.size());
}

// Bytes taken whole where they stand in the read block, or not at all: the lines after them
// read on as usual, and bytes that differ or reach past the block are left to read.
TEST_F(LineReaderTest, SkipIfNextTakesMatchingLinesWithinTheBlockOnly) {
  constexpr size_t kBlock = LineFile::kReadBlock;
  const std::string pair = "ab\r\ncd\r\n";
  // A run of pairs from the start; the last whole one ends a few bytes before the block's end.
  std::string content;
  while (content.size() + pair.size() < kBlock - 3) content += pair;
  const size_t pairs = content.size() / pair.size();
  content += "ab\r\nxy\r\nlast\r\n";
  Create("in.t3d", content);

  LineFile file;
  file.Bind(NameOf("in.t3d"));
  file.OpenForReading();
  std::string_view line;
  ASSERT_TRUE(file.NextView(line));  // the block is read
  EXPECT_EQ(line, "ab");
  EXPECT_FALSE(file.SkipIfNext("ab\r\n")) << "the next line is cd";
  EXPECT_TRUE(file.SkipIfNext("cd\r\n"));
  for (size_t i = 1; i + 1 < pairs; ++i) ASSERT_TRUE(file.SkipIfNext(pair)) << i;
  ASSERT_TRUE(file.NextView(line));
  EXPECT_EQ(line, "ab");
  EXPECT_TRUE(file.SkipIfNext("cd\r\n"));
  EXPECT_FALSE(file.SkipIfNext("ab\r\nxy\r\n")) << "past the end of the block";
  EXPECT_TRUE(file.SkipIfNext("")) << "nothing to take";
  for (const char* expected : {"ab", "xy", "last"}) {
    ASSERT_TRUE(file.NextView(line));
    EXPECT_EQ(line, expected);
  }
  EXPECT_FALSE(file.SkipIfNext("last\r\n"));
  EXPECT_TRUE(file.AtEnd());
  EXPECT_EQ(file.BytesRead(), content.size());
}

TEST_F(LineReaderTest, AtCtrlZEveryReadGivesAnEmptyLine) {
  Create("z.t3d", "a\x1A\nb\n");
  LineFile file;
  file.Bind(NameOf("z.t3d"));
  file.OpenForReading();
  Line line;
  file.ReadLine(line);
  EXPECT_EQ(line, "a");
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(file.AtEnd());
    line = "stale";
    file.ReadLine(line);
    EXPECT_TRUE(line.empty());
  }
}

}  // namespace
}  // namespace qorvel
