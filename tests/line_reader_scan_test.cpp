// The block scan that finds line ends, checked against a byte-by-byte reading of the same
// rules over content where every line length meets every position within a scan chunk and a
// block boundary; the views it hands out, the exactness check and passing a file on.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/line_file.hpp"
#include "support/temp_folder.hpp"
// The reference rules are the fuzzers' own; their coverage attribute is Clang's alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
#include "support/reference_model.hpp"
#pragma GCC diagnostic pop

namespace qorvel {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

constexpr size_t kBlock = LineFile::kReadBlock;

using fuzz::ReferenceLines;

/// The length of each line of `content` before it is cut, by the rules of ReferenceLines.
std::vector<size_t> ReferenceLengths(const std::string& content) {
  std::vector<size_t> lengths;
  size_t length = 0;
  size_t i = 0;
  while (i < content.size() && content[i] != '\x1A') {
    const char c = content[i++];
    if (c == '\r' && i < content.size() && content[i] == '\n') ++i;
    if (c == '\r' || c == '\n') {
      lengths.push_back(length);
      length = 0;
    } else {
      ++length;
    }
  }
  if (length > 0) lengths.push_back(length);
  return lengths;
}

class LineFileScanTest : public ::testing::Test {
 protected:
  void Create(const std::string& content) {
    std::ofstream(dir_ / "in.t3d", std::ios::binary) << content;
  }

  /// Opens in.t3d for reading in `file`.
  void OpenIn(LineFile& file) {
    file.Bind(Line((dir_ / "in.t3d").string()));
    file.OpenForReading();
  }

  enum class Reading { kLines, kNextViews };

  /// Every line of `content`, read with ReadLine or NextView.
  Lines ReadAll(const std::string& content, Reading reading = Reading::kLines) {
    Create(content);
    LineFile file;
    OpenIn(file);
    Lines lines;
    Line line;
    std::string_view view;
    if (reading == Reading::kNextViews) {
      while (file.NextView(view)) lines.emplace_back(view);
    }
    while (!file.AtEnd()) {
      file.ReadLine(line);
      lines.emplace_back(line.view());
    }
    file.Close();
    return lines;
  }

  testing::TempFolder folder_{"qorvel-scan-"};

  const fs::path dir_ = folder_.path();
};

/// Lines of every length from 0 to 300 with every kind of ending, past two block boundaries.
std::string EveryLengthAndEnding(size_t blocks) {
  std::mt19937 random(7);
  const char* endings[] = {"\r\n", "\n", "\r"};
  std::string content;
  for (size_t n = 0; content.size() < blocks * kBlock + 5000; n = (n + 1) % 301) {
    for (size_t i = 0; i < n; ++i) content += static_cast<char>('a' + random() % 26);
    content += endings[random() % 3];
  }
  return content;
}

TEST_F(LineFileScanTest, EveryLengthAndEndingAcrossBlocks) {
  const std::string content = EveryLengthAndEnding(2) + "last line without an ending";
  EXPECT_EQ(ReadAll(content), ReferenceLines(content));
  EXPECT_EQ(ReadAll(content, Reading::kNextViews), ReferenceLines(content));
}

TEST_F(LineFileScanTest, CtrlZInALaterBlockEndsTheFile) {
  std::string content;
  while (content.size() < kBlock + 100) content += "      Vertex   +00001.000000\r\n";
  const size_t cut = content.size() - 40;
  content.insert(cut, "\x1A");
  for (const Reading reading : {Reading::kLines, Reading::kNextViews}) {
    const Lines lines = ReadAll(content, reading);
    EXPECT_EQ(lines, ReferenceLines(content));
    EXPECT_EQ(lines, ReferenceLines(content.substr(0, cut)));
  }
}

// A line is exact when it stands in the block before CR LF, uncut: then it can go out as it
// stands. Views handed out stay valid for as long as NextLineInBlock promises.
TEST_F(LineFileScanTest, ExactLinesStandBeforeTheirCrLfAndViewsStayValid) {
  const std::string content = EveryLengthAndEnding(3);
  Create(content);
  LineFile file;
  OpenIn(file);
  size_t exact = 0, lines = 0, offset = 0;
  std::string_view previous;
  std::string previousText;
  for (;;) {
    const bool inBlock = file.NextLineInBlock();
    std::string_view line;
    if (!file.NextView(line)) break;
    if (inBlock) {
      ASSERT_EQ(previous, previousText) << "line " << lines;
    }
    // Where the line stands in the content, and what it ends with there.
    const size_t stop = content.find_first_of("\r\n", offset);
    const bool crLf = content.compare(stop, 2, "\r\n") == 0;
    const bool exactByRule = crLf && stop - offset <= kLineCapacity;
    ASSERT_EQ(line, content.substr(offset, std::min(stop - offset, size_t{kLineCapacity})))
        << "line " << lines;
    ASSERT_TRUE(exactByRule || !file.LastLineExact()) << "line " << lines;
    exact += file.LastLineExact();
    ++lines;
    offset = stop + (crLf ? 2 : 1);
    previous = line;
    previousText = line;
  }
  // The lines of CR LF, about one in four, are nearly all exact: only those across blocks
  // are not.
  EXPECT_GT(exact, lines / 4);
}

// A view of kLineCapacity bytes is either a line cut there or one of exactly that length,
// whatever ends it and wherever it stands against the block's edge.
TEST_F(LineFileScanTest, TellsACutLineFromOneOfExactlyItsCapacity) {
  std::vector<std::string> cases = {EveryLengthAndEnding(2)};
  for (const size_t length : {255, 256, 300}) {
    for (const char* ending : {"\r\n", "\n", "\r", "\x1A", ""}) {
      for (const size_t at : {size_t{0}, kBlock - 300, kBlock - 256, kBlock - 1, kBlock}) {
        std::string content;
        while (content.size() + 40 < at) content += "      Vertex   +00001.000000\r\n";
        if (content.size() < at) content += std::string(at - content.size() - 1, ' ') + "\n";
        cases.push_back(content + std::string(length, 'x') + ending + "next\r\n");
      }
    }
  }
  for (const std::string& content : cases) {
    Create(content);
    LineFile file;
    OpenIn(file);
    const std::vector<size_t> lengths = ReferenceLengths(content);
    size_t index = 0;
    std::string_view line;
    while (file.NextView(line)) {
      ASSERT_LT(index, lengths.size());
      ASSERT_EQ(file.WasCut(line), lengths[index] > kLineCapacity)
          << "line " << index << " of " << lengths[index] << " bytes, in " << content.size();
      ++index;
    }
    EXPECT_EQ(index, lengths.size());
  }
}

// Behind a Ctrl-Z, reading goes on as in a file of its own, told whether the Ctrl-Z cut a
// line: after a line end, at the file's start and behind another Ctrl-Z it did not.
TEST_F(LineFileScanTest, PassesACtrlZToReadWhatStandsBehindIt) {
  std::string filler;
  while (filler.size() < kBlock - 64) filler += std::string(30, 'f') + "\r\n";
  const std::string toEdge = filler + std::string(kBlock - 1 - filler.size(), 'e');
  const std::string cases[] = {
      "a\r\n\x1A"
      "b\r\n",
      "ab\x1A"
      "cd\n",
      "\x1A"
      "x",
      "a\r\x1A\nb",
      "a\n\x1A\x1A"
      "b\x1A\x1A",
      "x\x1A",
      toEdge +
          "\x1A"
          "after\r\n",
      toEdge +
          "\n\x1A"
          "after\r\n\x1A" +
          filler,
      std::string(300, 'y') + "\x1A" + std::string(300, 'z') + "\r\n",
  };
  for (const std::string& content : cases) {
    SCOPED_TRACE(content.size());
    Lines expected;
    std::vector<bool> expectedContinues;
    for (size_t start = 0;;) {
      const size_t stop = std::min(content.find('\x1A', start), content.size());
      const std::string piece = content.substr(start, stop - start);
      for (const std::string& line : ReferenceLines(piece)) expected.push_back(line);
      if (stop == content.size()) break;
      expectedContinues.push_back(!piece.empty() && piece.back() != '\r' && piece.back() != '\n');
      start = stop + 1;
    }
    Create(content);
    LineFile file;
    OpenIn(file);
    bool continues = false;
    EXPECT_FALSE(file.PassEndOfText(continues)) << "reading has not stopped at it yet";
    Lines lines;
    std::vector<bool> continuesSeen;
    std::string_view line;
    for (;;) {
      while (file.NextView(line)) lines.emplace_back(line);
      if (!file.PassEndOfText(continues)) break;
      continuesSeen.push_back(continues);
    }
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(continuesSeen, expectedContinues);
    EXPECT_TRUE(file.AtEnd());
    EXPECT_EQ(file.BytesRead(), content.size());
  }
}

// Only lines with one of the bytes at the column are handed out, read as every other reading
// reads them, wherever they stand against the block's edge and whatever ends the lines around
// them. A letter in either case is how List finds polygon headers; one byte alone, or a byte
// above 0x7F, shows the bytes are taken as given.
TEST_F(LineFileScanTest, LinesWithAByteAtAColumnAreFoundWithoutReadingTheOthers) {
  const auto taken = [this](const std::string& content, size_t column, EitherByte bytes) {
    Create(content);
    LineFile file;
    OpenIn(file);
    Lines lines;
    size_t blocks = 0;
    file.TakeLinesWithByteAt(
        column, bytes, [&](std::string_view line) { lines.emplace_back(line); }, [&] { ++blocks; });
    EXPECT_TRUE(file.AtEnd());
    EXPECT_EQ(file.BytesRead(), std::min(content.find('\x1A'), content.size()));
    file.Close();
    EXPECT_GE(blocks, content.size() / kBlock);
    return lines;
  };
  const auto expected = [](const std::string& content, size_t column, EitherByte bytes) {
    return fuzz::ReferenceLinesWithByteAt(ReferenceLines(content), column, bytes.first,
                                          bytes.second);
  };
  const std::string header = "   Begin Polygon Texture=Wall";
  const std::string cases[] = {
      "",
      "B at the file's start\r\nbB\r\n",
      header + "\r\n   bEGIN lower\n  Bnot\r    Bnot\r\n   B\r   End\r\n" + header,
      header + "\r\n\x1A" + header + "\r\n",
      "   B" + std::string(300, 'x') + "\r\n\r\n   \r\nB" + header,
      "\xe9\xe9\xe9\xe9\r\n  \xc9\xe9\n\xe9\r" + header,
      EveryLengthAndEnding(2) + header,
  };
  const EitherByte choices[] = {{'B', 'b'}, {'B', 'B'}, {'\xe9', 'x'}};
  for (const std::string& content : cases) {
    for (const EitherByte bytes : choices) {
      for (size_t column = 0; column < LineFile::kLeadBytes; ++column) {
        EXPECT_EQ(taken(content, column, bytes), expected(content, column, bytes))
            << "column " << column << ", byte " << int{bytes.first} << " of " << content.size()
            << " bytes";
      }
    }
  }
  // A header line at every place across the edge of the first block, after lines that end
  // in CR LF, LF or a lone CR; one of them long enough to run on into a third block.
  const EitherByte letterB{'B', 'b'};
  for (const std::string& ending : {std::string("\r\n"), std::string("\n"), std::string("\r")}) {
    for (size_t at = kBlock - 300; at <= kBlock + 8; ++at) {
      std::string content;
      while (content.size() + 40 < at) content += "      Vertex   +00001.000000" + ending;
      content += std::string(at - content.size() - ending.size(), ' ') + ending;
      content += header + ending + "   End Polygon" + ending;
      if (at == kBlock) content += "   B" + std::string(kBlock + 10, 'y') + ending;
      ASSERT_EQ(taken(content, 3, letterB), expected(content, 3, letterB)) << "header at " << at;
    }
  }
}

TEST_F(LineFileScanTest, TellsWhichFilesReadBackExactly) {
  // Lines of 32 bytes up to 128 bytes before the block's edge.
  std::string filler;
  while (filler.size() < kBlock - 128) filler += std::string(30, 'f') + "\r\n";
  struct Case {
    std::string content;
    bool exact;
  };
  const Case cases[] = {
      {"", true},
      {"one\r\n", true},
      {"\r\n\r\n", true},
      {"one\n", false},
      {"one\r", false},
      {"one\r\ntwo", false},
      {"one\r\n\x1A", false},
      {"one\r\r\n", false},
      {"one\n\r\n", false},
      {std::string(255, 'x') + "\r\n", true},
      {std::string(256, 'x') + "\r\n", false},
      // The CR LF split by a 64-byte word's edge, then by the block's.
      {std::string(63, 'x') + "\r\n", true},
      {filler + std::string(127, 'x') + "\r\nnext\r\n", true},
      {filler + std::string(127, 'x') + "\r\rnext\r\n", false},
      // A Ctrl-Z in the second block.
      {filler + std::string(127, 'x') + "\r\n\x1A", false},
      // A line across the block's edge: at the cut, and one byte over it.
      {filler + std::string(255, 'x') + "\r\n", true},
      {filler + std::string(256, 'x') + "\r\n", false},
  };
  for (const Case& c : cases) {
    Create(c.content);
    LineFile file;
    OpenIn(file);
    EXPECT_EQ(file.ReadsBackExactly(), c.exact) << c.content.size() << " bytes";
    // Reading starts over afterwards.
    const Lines expected = ReferenceLines(c.content);
    Line first;
    file.ReadLine(first);
    EXPECT_EQ(first.view(), expected.empty() ? "" : expected.front());
    file.Close();
  }
}

TEST_F(LineFileScanTest, PassingAFileOnCopiesItBehindWhatWasWritten) {
  std::string content;
  while (content.size() < 3 * LineFile::kWriteBuffer) content += "      Vertex   +00001.000000\r\n";
  Create(content);
  LineFile source, target;
  OpenIn(source);
  target.Bind(Line((dir_ / "out.t3d").string()));
  target.OpenForWriting();
  target.WriteLine("Begin PolyList");
  size_t passes = 0;
  while (source.PassTo(target)) ++passes;
  target.WriteLine("End PolyList");
  target.Close();
  EXPECT_EQ(source.BytesRead(), content.size());
  EXPECT_GE(passes, 3u);
  source.Close();
  std::ifstream in(dir_ / "out.t3d", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
            "Begin PolyList\r\n" + content + "End PolyList\r\n");
}

}  // namespace
}  // namespace qorvel
