// A work file among many: it writes through a buffer its caller lends it, and makes a block
// to read through only when it is read, freeing it when closed.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/line_file.hpp"
#include "support/line_file_fixture.hpp"

namespace qorvel {
namespace {

using WorkFileTest = testing::LineFileFixture;

constexpr std::size_t kBuffer = 512;

/// Lines of differing lengths, the longest a whole Line, over several read blocks.
std::vector<std::string> SomeLines(int count) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    lines.push_back(std::string(static_cast<std::size_t>(i * 37 % kLineCapacity), 'a' + i % 26) +
                    std::to_string(i));
    if (lines.back().size() > kLineCapacity) lines.back().resize(kLineCapacity);
  }
  return lines;
}

std::string AsText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::vector<std::string> ReadLines(LineFile& file) {
  std::vector<std::string> lines;
  std::string_view line;
  while (file.NextView(line)) lines.emplace_back(line);
  return lines;
}

TEST_F(WorkFileTest, WritesThroughTheLentBufferAWholeBufferAtATime) {
  std::vector<char> lent(kBuffer, '\0');
  LineFile file(LineFile::NeverReplaced{}, lent);
  file.Bind(NameOf("work.tex"));
  file.OpenForWriting();
  file.WriteLine("first line");
  EXPECT_EQ(std::string_view(lent.data(), 12), "first line\r\n") << "gathered where lent";

  const std::string longLine(kLineCapacity, 'y');
  file.WriteLine(longLine);
  file.Write(longLine);
  file.EndLine();
  const std::string text = "first line\r\n" + longLine + "\r\n" + longLine + "\r\n";
  // A full buffer went out; what followed it starts the buffer again.
  const std::string rest = text.substr(kBuffer);
  EXPECT_EQ(std::string_view(lent.data(), rest.size()), rest);
  file.Close();
  EXPECT_EQ(Content(PathOf("work.tex")), text);
}

TEST_F(WorkFileTest, ReadsThroughABlockOfItsOwnAgainAfterEachClose) {
  const std::vector<std::string> lines = SomeLines(3000);  // some 400 KiB: several blocks
  std::vector<char> lent(kBuffer);
  LineFile file(LineFile::NeverReplaced{}, lent);
  file.Bind(NameOf("work.tex"));
  file.OpenForWriting();
  for (const std::string& line : lines) file.WriteLine(line);
  file.Close();
  ASSERT_EQ(Content(PathOf("work.tex")), AsText(lines));

  // What reading finds never passes through the lent buffer.
  std::fill(lent.begin(), lent.end(), '#');
  for (int pass = 1; pass <= 2; ++pass) {
    SCOPED_TRACE(pass);
    file.OpenForReading();
    EXPECT_TRUE(file.ReadsBackExactly());
    EXPECT_EQ(ReadLines(file), lines);
    file.Close();
  }
  EXPECT_EQ(std::string(lent.begin(), lent.end()), std::string(kBuffer, '#'));
}

TEST_F(WorkFileTest, PassesOnUnreadThroughTheTargetsBuffer) {
  const std::string text = AsText(SomeLines(400));
  Create("work.tex", text);
  std::vector<char> workBuffer(kBuffer, '#');
  LineFile workFile(LineFile::NeverReplaced{}, workBuffer);
  workFile.Bind(NameOf("work.tex"));
  workFile.OpenForReading();
  std::vector<char> targetBuffer(kBuffer);
  LineFile target(LineFile::NeverReplaced{}, targetBuffer);
  target.Bind(NameOf("out.t3d"));
  target.OpenForWriting();
  target.WriteLine("Begin PolyList");

  std::size_t passes = 0;
  while (workFile.PassTo(target)) ++passes;
  target.Close();
  EXPECT_EQ(Content(PathOf("out.t3d")), "Begin PolyList\r\n" + text);
  EXPECT_EQ(passes, (text.size() + kBuffer - 1) / kBuffer) << "a target's buffer at a time";
  EXPECT_EQ(std::string(workBuffer.begin(), workBuffer.end()), std::string(kBuffer, '#'));
}

}  // namespace
}  // namespace qorvel
