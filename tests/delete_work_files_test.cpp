#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "brush_fixture.hpp"
#include "platform/host_name.hpp"
#include "platform/work_file_removal.hpp"

namespace qorvel {
namespace {

using testing::CrLf;
using testing::ExpectMessage;
using testing::KeyScript;
using testing::MessageAreaBlank;
using testing::Polygon;
using testing::PolyList;
using testing::ReleaseFiles;
using testing::Session;
using testing::SpanHasColours;
using testing::TrimmedRow;
namespace entry = testing::entry;

const std::string kSource = PolyList({Polygon("A", "1"), Polygon("B", "2")});
const std::string kLatex = CrLf({"\\documentclass{article}", "\\begin{document}",
                                 "   Begin Polygon Texture=A Flags=32", "\\end{document}"});

/// `text` after `lead`, appended rather than inserted: GCC 12 at -O3 warns of an overlap in
/// the insert that `lead + text` makes.
std::string After(std::string lead, const std::string& text) { return lead += text; }

/// The screen rows 21 and 22 that Delete leaves for the reader after its first message: the
/// 1000 ms pause's, in yellow from column 1 and within column 77; none at all when nothing
/// stays, and the message area blank at the end.
void ExpectStayingLines(const Session& session, const std::string& row21,
                        const std::string& row22) {
  ExpectMessage(session, "QORVEL is removing temporary files.", 20, 10, 500);
  // The pauses from Delete's first message on.
  const testing::PauseRecord* first = session.FindPause("QORVEL is removing temporary files.", 20);
  ASSERT_NE(first, nullptr);
  std::vector<int> pauses;
  for (const testing::PauseRecord* pause = first; pause <= &session.pauses().back(); ++pause) {
    pauses.push_back(pause->milliseconds);
  }
  if (row21.empty()) {
    EXPECT_EQ(pauses, std::vector<int>{500}) << "nothing stays: no second pause";
  } else {
    ASSERT_EQ(pauses, (std::vector<int>{500, 1000}));
    const Screen& shown = session.pauses().back().screen;
    EXPECT_EQ(TrimmedRow(shown, 20), "QORVEL is removing temporary files.");
    for (const auto& [row, text] : {std::pair{21, row21}, std::pair{22, row22}}) {
      EXPECT_EQ(TrimmedRow(shown, row), text) << "row " << row;
      EXPECT_LE(text.size(), 77u);
      if (!text.empty()) {
        EXPECT_TRUE(SpanHasColours(shown, 1, row, static_cast<int>(text.size()), 14, 0))
            << "row " << row << " in yellow";
      }
    }
    EXPECT_EQ(TrimmedRow(shown, 23), "");
  }
  EXPECT_TRUE(MessageAreaBlank(session.screen()));
}

// Only what can be a work file goes: an empty file, or a polygon header first, whatever the
// name before ".tex"; a TeX source that shares the ending stays, and so does everything
// outside the current folder or not a regular file.
TEST(DeleteWorkFiles, RemovesOnlyTheTexFilesThatCanBeWorkFiles) {
  struct File {
    const char* name;
    std::string bytes;
    bool stays;
  };
  const File files[] = {
      {"A.tex", Polygon("A", "1"), false},
      {".tex", Polygon("", "2"), false},
      {"two words.tex", Polygon("two", "3"), false},
      {"UPPER.tex", CrLf({"   BEGIN POLYGON TEXTURE=UPPER", "      ORIGIN", "   END POLYGON"}),
       false},
      {"empty.tex", "", false},
      {"lf.tex", "   begin polygon Texture=lf\n   end polygon\n", false},
      {"no-line-end.tex", "   Begin Polygon Texture=X", false},
      {"thesis.tex", kLatex, true},
      {"blank-first.tex", After("\r\n", Polygon("A", "4")), true},
      {"tab.tex", "\tBegin Polygon Texture=A\r\n", true},
      {"end-first.tex", After("   End Polygon\r\n", Polygon("A", "5")), true},
      {"ctrl-z.tex", After("\x1A", Polygon("A", "6")), true},
      {"short.tex", "   Be", true},
      {"notes.tex.bak", Polygon("A", "7"), true},
      {"brush.t3d", kSource, true},
  };
  Session session;
  for (const File& file : files) session.WriteFile(file.name, file.bytes);
  std::filesystem::create_directory("folder.tex");
  std::filesystem::create_directory("sub");
  session.WriteFile("sub/inner.tex", Polygon("A", "8"));
  session.Run(KeyScript().Command(entry::kDelete));

  for (const File& file : files) {
    EXPECT_EQ(session.Exists(file.name), file.stays) << file.name;
    if (file.stays) {
      EXPECT_EQ(session.ReadFile(file.name), file.bytes) << file.name;
    }
  }
  EXPECT_EQ(session.ReadFile("sub/inner.tex"), Polygon("A", "8")) << "a subfolder's file stays";
  EXPECT_TRUE(std::filesystem::is_directory("folder.tex"));
  ExpectStayingLines(session, "6 files ending in .tex stay: they hold no polygons.", "");
}

TEST(DeleteWorkFiles, SaysOneTexFileThatStaysInTheSingular) {
  Session session;
  session.WriteFile("thesis.tex", kLatex);
  session.WriteFile("A.tex", Polygon("A", "1"));
  session.Run(KeyScript().Command(entry::kDelete));

  EXPECT_EQ(session.Files(), std::vector<std::string>{"thesis.tex"});
  ExpectStayingLines(session, "1 file ending in .tex stays: it holds no polygons.", "");
}

TEST(DeleteWorkFiles, RemovesTheWorkFilesOfASplitAndLeavesTheTableForSaveToFindThemGone) {
  Session session;
  session.WriteFile("brush.t3d", kSource);
  session.WriteFile("earlier.tex", Polygon("C", "3"));
  session.WriteFile("keep.t3d", "");
  session.WriteFile("tex", "");
  session.Run(KeyScript()
                  .Open("brush.t3d")
                  .Command(entry::kList)
                  .Command(entry::kSplit)
                  .Command(entry::kDelete)
                  .Command(entry::kSave));

  ExpectMessage(session, "QORVEL is removing temporary files.", 20, 10, 500);
  EXPECT_EQ(session.Files(), (std::vector<std::string>{"brush.t3d", "keep.t3d", "tex"}));
  EXPECT_EQ(session.state().brush.textureCount, 2);
  ExpectMessage(session, "QORVEL is unable to open one or more source temporary files.", 20, 12,
                3000);
  ReleaseFiles(session);
  EXPECT_EQ(session.ReadFile("brush.t3d"), kSource);
}

TEST(DeleteWorkFiles, WithNoTexFilesShowsItsMessageAndReturns) {
  Session session;
  session.WriteFile("brush.t3d", kSource);
  const auto result = session.Run(KeyScript().Command(entry::kDelete));

  EXPECT_TRUE(result.scriptRanOut) << "back in the key loop";
  EXPECT_EQ(session.Files(), (std::vector<std::string>{"brush.t3d"}));
  ExpectStayingLines(session, "", "");
}

TEST(DeleteWorkFiles, SkipsWorkFilesTheProgramStillHoldsOpen) {
  Session session;
  session.WriteFile("brush.t3d", kSource);
  session.WriteFile("A.tex", Polygon("A", "1"));
  session.WriteFile("other.tex", "");
  // B.tex is missing: the failed save leaves A.tex open.
  session.Run(KeyScript()
                  .Open("brush.t3d")
                  .Command(entry::kList)
                  .Command(entry::kSave)
                  .Command(entry::kDelete));

  ASSERT_TRUE(session.state().brush.workFiles[1].IsOpen());
  EXPECT_EQ(session.Files(), (std::vector<std::string>{"A.tex", "brush.t3d"}));
  EXPECT_TRUE(MessageAreaBlank(session.screen()));
}

// What another program does to a work file between the read that found a polygon header and
// the removal: the file removed is always the file read. Where the host let the change
// through (POSIX), the changed file stays as the change left it; where it kept the change
// off (Windows, while the file is open to be deleted), the file read goes.
TEST(TexFileCandidate, RemovesOnlyTheFileItReadAsItWasRead) {
  const std::string kWork = Polygon("A", "1");
  const struct {
    const char* what;
    bool (*change)();  ///< true where the change reached the file
  } cases[] = {
      {"nothing", [] { return false; }},
      {"an append",
       [] {
         std::ofstream out("A.tex", std::ios::binary | std::ios::app);
         out << kLatex;
         out.close();
         return !out.fail();
       }},
      {"a rewrite of the same size",
       [] {
         std::ofstream out("A.tex", std::ios::binary | std::ios::in);
         out << "\\";
         out.close();
         return !out.fail();
       }},
      {"another file put under its name",
       [] {
         std::ofstream("thesis.tex", std::ios::binary) << kLatex;
         std::error_code error;
         std::filesystem::rename("thesis.tex", "A.tex", error);
         return !error;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Session session;
    session.WriteFile("A.tex", kWork);
    char start[kLineCapacity];
    std::size_t got = 0;
    WorkFileRemoval removal;
    bool changed;
    {
      TexFileCandidate file;
      ASSERT_EQ(file.Open(HostName::FromCp866("A.tex"), start, sizeof start, got),
                WorkFileStart::kRead);
      EXPECT_EQ(std::string(start, got), kWork);
      changed = c.change();
      removal = file.Remove();
    }
    if (changed) {
      EXPECT_EQ(removal, WorkFileRemoval::kNotRemoved);
      ASSERT_TRUE(session.Exists("A.tex"));
      EXPECT_NE(session.ReadFile("A.tex"), kWork);
    } else {
      EXPECT_EQ(removal, WorkFileRemoval::kRemoved);
      EXPECT_FALSE(session.Exists("A.tex"));
    }
  }
}

}  // namespace
}  // namespace qorvel
