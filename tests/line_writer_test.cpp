// Writing lines: CR LF after each, through buffers written out as they fill.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/line_file.hpp"
#include "support/line_file_fixture.hpp"

namespace qorvel {
namespace {

namespace fs = std::filesystem;
using LineWriterTest = testing::LineFileFixture;

using Lines = std::vector<std::string>;

// Only EndLine and WriteLine add a line end, so the two Write calls join into the single line
// "abc". The second EndLine has no text before it and gives an empty line, hence the two CR LF
// pairs in a row at the end.
TEST_F(LineWriterTest, WritesEndEveryLineWithCrLf) {
  LineFile file;
  file.Bind(NameOf("out.t3d"));
  file.OpenForWriting();
  file.WriteLine(Line("Begin PolyList"));
  file.Write("ab");
  file.Write(Line("c"));
  file.EndLine();
  file.EndLine();
  EXPECT_EQ(Content(PathOf("out.t3d")), "") << "text stays buffered until Close";
  file.Close();
  EXPECT_EQ(Content(PathOf("out.t3d")), "Begin PolyList\r\nabc\r\n\r\n");
  EXPECT_EQ(file.name(), NameOf("out.t3d")) << "the name is kept across Close";
}

TEST_F(LineWriterTest, OpenForWritingEmptiesAnExistingFile) {
  // The old text is longer than the new, so a file that was overwritten without being emptied
  // first would still show its tail.
  Create("out.t3d", "old content that is longer\r\n");
  LineFile file;
  file.Bind(NameOf("out.t3d"));
  file.OpenForWriting();
  file.WriteLine(Line("new"));
  file.Close();
  EXPECT_EQ(Content(PathOf("out.t3d")), "new\r\n");
}

TEST_F(LineWriterTest, ManyBuffersOfLinesSurviveARoundTrip) {
  constexpr int kLines = 60000;  // several write and read buffers
  LineFile file;
  file.Bind(NameOf("many.t3d"));
  file.OpenForWriting();
  for (int i = 0; i < kLines; ++i) file.WriteLine(Line("polygon line " + std::to_string(i)));
  file.Close();

  const Lines lines = ReadAll("many.t3d");
  ASSERT_EQ(lines.size(), static_cast<size_t>(kLines));
  for (int i = 0; i < kLines; i += 997) EXPECT_EQ(lines[i], "polygon line " + std::to_string(i));
  EXPECT_EQ(lines.back(), "polygon line " + std::to_string(kLines - 1));
}

}  // namespace
}  // namespace qorvel
