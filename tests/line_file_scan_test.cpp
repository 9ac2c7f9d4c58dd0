// The block scan that finds line ends, checked against a byte-by-byte reading of the same
// rules over content where every line length meets every position within a scan block
// and a buffer boundary.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/line_file.hpp"

namespace qorvel {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

constexpr size_t kBuffer = 256 * 1024;

/// The line rules one byte at a time: CR, LF or CR LF end a line, Ctrl-Z ends the file,
/// a line keeps its first 255 bytes.
Lines ReferenceLines(const std::string& content) {
  Lines lines;
  std::string line;
  size_t i = 0;
  const auto endLine = [&] {
    lines.push_back(line.substr(0, kLineCapacity));
    line.clear();
  };
  while (i < content.size() && content[i] != '\x1A') {
    const char c = content[i++];
    if (c == '\n') {
      endLine();
    } else if (c == '\r') {
      if (i < content.size() && content[i] == '\n') ++i;
      endLine();
    } else {
      line += c;
    }
  }
  if (!line.empty()) endLine();
  return lines;
}

class LineFileScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    do {
      dir_ = fs::path(::testing::TempDir()) / ("qorvel-scan-" + std::to_string(random()));
    } while (!fs::create_directory(dir_));
  }
  void TearDown() override { fs::remove_all(dir_); }

  Lines ReadAll(const std::string& content) {
    const fs::path path = dir_ / "in.t3d";
    std::ofstream(path, std::ios::binary) << content;
    LineFile file;
    file.Bind(Line(path.string()));
    file.OpenForReading();
    Lines lines;
    Line line;
    while (!file.AtEnd()) {
      file.ReadLine(line);
      lines.emplace_back(line.view());
    }
    file.Close();
    return lines;
  }

  /// Copies in.t3d to the file `name`, either line by line or with CopyLinesTo; gives the
  /// bytes written and the last line copied.
  std::pair<std::string, std::string> Copy(const std::string& name, bool inBlocks) {
    LineFile source, target;
    source.Bind(Line((dir_ / "in.t3d").string()));
    source.OpenForReading();
    target.Bind(Line((dir_ / name).string()));
    target.OpenForWriting();
    Line last;
    while (!source.AtEnd()) {
      if (inBlocks) {
        source.CopyLinesTo(target, last);
      } else {
        source.ReadLine(last);
        target.WriteLine(last);
      }
    }
    target.Close();
    std::ifstream in(dir_ / name, std::ios::binary);
    return {std::string(std::istreambuf_iterator<char>(in), {}), std::string(last.view())};
  }

  /// Reads `content` taking the lines PlainLineAhead offers as they stand and the others
  /// with ReadLine; counts the plain ones in `plainLines`. With `inRuns`, each run of plain
  /// lines is looked at ahead and passed over with SkipPlainLines; otherwise each plain line
  /// is held against what ReadLine gives for it.
  Lines ReadTakingPlainLines(const std::string& content, bool inRuns, size_t& plainLines) {
    const fs::path path = dir_ / "in.t3d";
    std::ofstream(path, std::ios::binary) << content;
    LineFile file;
    file.Bind(Line(path.string()));
    file.OpenForReading();
    Lines lines;
    Line line;
    const auto takePlain = [&](std::string_view plain) {
      EXPECT_TRUE(plain.ends_with("\r\n"));
      EXPECT_LE(plain.size(), kLineCapacity + 2u);
      ++plainLines;
      return std::string(plain.substr(0, plain.size() - 2));
    };
    while (!file.AtEnd()) {
      if (inRuns) {
        size_t ahead = 0;
        for (std::string_view plain; !(plain = file.PlainLineAhead(ahead)).empty();) {
          EXPECT_EQ(plain.data(), file.PlainLineAhead(0).data() + ahead);
          lines.push_back(takePlain(plain));
          ahead += plain.size();
        }
        file.SkipPlainLines(ahead);
        if (ahead > 0) continue;
      } else if (const std::string_view plain = file.PlainLineAhead(0); !plain.empty()) {
        const size_t before = file.BytesRead();
        const size_t size = plain.size();
        lines.push_back(takePlain(plain));
        file.ReadLine(line);
        EXPECT_EQ(line.view(), lines.back());
        EXPECT_EQ(file.BytesRead(), before + size);
        continue;
      }
      file.ReadLine(line);
      lines.emplace_back(line.view());
    }
    file.Close();
    return lines;
  }

  fs::path dir_;
};

TEST_F(LineFileScanTest, EveryLengthAndEndingAcrossBlocksAndBuffers) {
  std::mt19937 random(7);
  const char* endings[] = {"\r\n", "\n", "\r"};
  std::string content;
  // Lengths 0 to 300 in turn with every kind of ending, past two buffer boundaries.
  for (size_t n = 0; content.size() < 2 * kBuffer + 5000; n = (n + 1) % 301) {
    for (size_t i = 0; i < n; ++i) content += static_cast<char>('a' + random() % 26);
    content += endings[random() % 3];
  }
  content += "last line without an ending";
  EXPECT_EQ(ReadAll(content), ReferenceLines(content));
}

TEST_F(LineFileScanTest, CtrlZInALaterBufferEndsTheFile) {
  std::string content;
  while (content.size() < kBuffer + 100) content += "      Vertex   +00001.000000\r\n";
  const size_t cut = content.size() - 40;
  content.insert(cut, "\x1A");
  const Lines lines = ReadAll(content);
  EXPECT_EQ(lines, ReferenceLines(content));
  EXPECT_EQ(lines, ReferenceLines(content.substr(0, cut)));
}

TEST_F(LineFileScanTest, CopyingInBlocksWritesWhatLineByLineWrites) {
  std::mt19937 random(11);
  const char* endings[] = {"\r\n", "\r\n", "\r\n", "\n", "\r"};
  const std::string cases[] = {
      "",
      "one line\r\n",
      "no ending at the end",
      "a\r\n\r\n\r\nb\r\n\x1A after the end\r\n",
      std::string(255, 'x') + "\r\n" + std::string(256, 'y') + "\r\nshort\r\n",
  };
  for (const std::string& content : cases) {
    std::ofstream(dir_ / "in.t3d", std::ios::binary) << content;
    EXPECT_EQ(Copy("blocks.t3d", true), Copy("lines.t3d", false)) << content;
  }
  // Several buffers of mostly plain lines, with the other endings and long lines among them.
  std::string content;
  while (content.size() < 3 * kBuffer) {
    const size_t length = random() % 20 == 0 ? 250 + random() % 20 : random() % 80;
    content += std::string(length, static_cast<char>('a' + random() % 26));
    content += endings[random() % 5];
  }
  std::ofstream(dir_ / "in.t3d", std::ios::binary) << content;
  const auto blocks = Copy("blocks.t3d", true);
  EXPECT_EQ(blocks, Copy("lines.t3d", false));
  EXPECT_GT(blocks.first.size(), 3 * kBuffer);
}

TEST_F(LineFileScanTest, PlainLinesAheadAreTheLinesReadingGivesUnchanged) {
  std::mt19937 random(13);
  const char* endings[] = {"\r\n", "\r\n", "\r\n", "\n", "\r"};
  std::string content;
  // Lengths around the 255 cut and every ending, over two buffer boundaries, then a Ctrl-Z
  // behind a plain line that nothing may pass.
  while (content.size() < 2 * kBuffer + 3000) {
    const size_t length = random() % 10 == 0 ? 250 + random() % 10 : random() % 90;
    content += std::string(length, static_cast<char>('a' + random() % 26));
    content += endings[random() % 5];
  }
  content += "plain\r\n\x1A\r\nafter the end\r\n";
  for (const bool inRuns : {false, true}) {
    SCOPED_TRACE(inRuns ? "in runs" : "line by line");
    size_t plainLines = 0;
    EXPECT_EQ(ReadTakingPlainLines(content, inRuns, plainLines), ReferenceLines(content));
    EXPECT_GT(plainLines, 1000u);
  }
}

}  // namespace
}  // namespace qorvel
