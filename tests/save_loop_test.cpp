// The Save loop writes the same bytes whichever way a work file goes: passed on unread as
// Split left it, passed on once checked, or read line by line where the check finds lines
// that reading changes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "brush/brush_loops.hpp"
#include "support/temp_folder.hpp"

namespace qorvel {
namespace {

namespace fs = std::filesystem;

class SaveLoopTest : public ::testing::Test {
 protected:
  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }
  void Create(const std::string& name, const std::string& content) const {
    std::ofstream(PathOf(name), std::ios::binary) << content;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(PathOf(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  /// Saves the work files a.tex and b.tex into out.t3d, with `written` as Split's record.
  std::string Save(std::span<const WrittenWorkFile, kMaxTextures> written) {
    LineFile workFiles[2];
    workFiles[0].Bind(Line(PathOf("a.tex")));
    workFiles[1].Bind(Line(PathOf("b.tex")));
    for (LineFile& file : workFiles) file.OpenForReading();
    LineFile target;
    target.Bind(Line(PathOf("out.t3d")));
    target.OpenForWriting();
    size_t reports = 0;
    std::vector<std::string> closed;
    WriteRecomposedList(
        workFiles, written, target, [&](size_t) { ++reports; },
        [&](const LineFile& file) {
          EXPECT_FALSE(file.IsOpen()) << "told of a work file once it is closed";
          closed.emplace_back(file.name().view());
        });
    target.Close();
    EXPECT_FALSE(workFiles[0].IsOpen() || workFiles[1].IsOpen());
    EXPECT_EQ(closed, (std::vector<std::string>{PathOf("a.tex"), PathOf("b.tex")}));
    return Read("out.t3d");
  }

  testing::TempFolder folder_{"qorvel-save-"};

  const fs::path dir_ = folder_.path();
};

TEST_F(SaveLoopTest, EveryWayAWorkFileGoesGivesTheSameBytes) {
  std::mt19937 random(3);
  std::string exact;
  while (exact.size() < 3 * LineFile::kReadBlock) {
    exact += "      Vertex   +" + std::to_string(random()) + "\r\n";
  }
  const std::string framed = "Begin PolyList\r\n" + exact + "short\r\nEnd PolyList\r\n";
  struct Case {
    const char* what;
    std::string b;         // what b.tex holds
    bool recordB;          // Split's record names b.tex as it stands
    std::string expected;  // out.t3d
  };
  const Case cases[] = {
      {"both as Split left them", "short\r\n", true, framed},
      {"b from an earlier run, exact", "short\r\n", false, framed},
      {"b with an LF line", "short\n", false, framed},
      {"b with a lone CR and no last line end", "sh\rort", false,
       "Begin PolyList\r\n" + exact + "sh\r\nort\r\nEnd PolyList\r\n"},
      {"b with a long line and a Ctrl-Z", std::string(300, 'x') + "\r\nnext\r\n\x1A gone\r\n",
       false,
       "Begin PolyList\r\n" + exact + std::string(255, 'x') + "\r\nnext\r\nEnd PolyList\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Create("a.tex", exact);
    Create("b.tex", c.b);
    std::array<WrittenWorkFile, kMaxTextures> written{};
    LineFile files[2];
    files[0].Bind(Line(PathOf("a.tex")));
    files[1].Bind(Line(PathOf("b.tex")));
    RecordWrittenWorkFiles(std::span<const LineFile>(files, c.recordB ? 2 : 1), written);
    EXPECT_EQ(Save(written), c.expected);
  }
}

// A work file changed after Split, even to the same size, is checked again: its new lines
// are read by the line rules.
TEST_F(SaveLoopTest, AWorkFileChangedSinceSplitIsNotTakenOnTrust) {
  Create("a.tex", "one\r\n");
  Create("b.tex", "two\r\n");
  std::array<WrittenWorkFile, kMaxTextures> written{};
  LineFile files[2];
  files[0].Bind(Line(PathOf("a.tex")));
  files[1].Bind(Line(PathOf("b.tex")));
  RecordWrittenWorkFiles(files, written);
  Create("b.tex", "t\rwo\n");
  EXPECT_EQ(Save(written), "Begin PolyList\r\none\r\nt\r\nwo\r\nEnd PolyList\r\n");
}

// Split's record finds a work file under the name the host gave it, so one named after a
// texture with letters outside ASCII is known unchanged too. A host that tells no file
// states records nothing, so Save checks the work files every time.
TEST_F(SaveLoopTest, AWorkFileNamedInCp866IsKnownAsSplitLeftIt) {
  LineFile files[1];
  // The folder's path and then CP866 bytes, as the name typed on the screen: "Аб.tex".
  files[0].Bind(Line(dir_.string() + "/\x80\xA1.tex"));
  files[0].OpenForWriting();
  files[0].WriteLine(Line("   Begin Polygon Texture=\x80\xA1"));
  files[0].Close();
  std::array<WrittenWorkFile, kMaxTextures> written{};
  RecordWrittenWorkFiles(files, written);
  EXPECT_EQ(written[0].identity.Known(), hostfile::TellsFileStates());
  EXPECT_TRUE(fs::exists(dir_ / fs::path(u8"\u0410\u0431.tex")));
}

}  // namespace
}  // namespace qorvel
