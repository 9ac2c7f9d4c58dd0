/*
 * Drives the tool with scripted keys, as a user would, and checks what splitting a brush leaves in
 * the folder and on the screen. A test writes a polygon list into its session's folder, opens it,
 * lists its textures and splits it, then compares whole work files byte for byte. Listing must
 * come before splitting, since the split takes its textures from the table the listing fills. The
 * refusal tests also compare the folder's entries, so that a file made before the refusal shows
 * up.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "brush_fixture.hpp"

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
namespace entry = testing::entry;

/// Opens `source` from a file, lists and splits it.
void ListAndSplit(Session& session, const std::string& source,
                  const std::string& name = "brush.t3d") {
  // Written before the keys run, because Open reads it by this name. A `name` with a folder in it
  // needs that folder to exist already.
  session.WriteFile(name, source);
  session.Run(KeyScript().Open(name).Command(entry::kList).Command(entry::kSplit));
}

/// A polygon of `bodyLines` numbered body lines.
std::string LongPolygon(const std::string& texture, int bodyLines) {
  // The header and end line count too: 1003 body lines make a polygon of 1005 lines.
  std::string text = "   Begin Polygon Texture=" + texture + "\r\n";
  // The six leading spaces make this a body line; headers and end lines start with three.
  for (int i = 1; i <= bodyLines; ++i) text += "      Vertex " + std::to_string(i) + "\r\n";
  return text + "   End Polygon\r\n";
}

// The two polygons of A are parted by one of B, so A.tex must gather them in source order, and
// each comes with its header and end line.
TEST(SplitTextures, WritesEachPolygonWholeIntoItsTexturesWorkFile) {
  Session session;
  ListAndSplit(session, PolyList({Polygon("A", "1"), Polygon("B", "2"), Polygon("A", "3")}));

  EXPECT_EQ(session.ReadFile("A.tex"), Polygon("A", "1") + Polygon("A", "3"));
  EXPECT_EQ(session.ReadFile("B.tex"), Polygon("B", "2"));
  ExpectMessage(session, "QORVEL is assigning output files.", 20, 10, 500);
  ExpectMessage(session, "Working...", 21, 10, 500);
  ExpectMessage(session, "Working... done.", 21, 10, 500);
  // The messages checked above are gone from the final screen, so ExpectMessage finds them in what
  // was shown during the run.
  EXPECT_TRUE(MessageAreaBlank(session.screen()));
  // Slots count from 1 in listing order: A has slot 1 and B slot 2. Both files are closed once the
  // split is done.
  EXPECT_FALSE(session.state().brush.workFiles[1].IsOpen());
  EXPECT_FALSE(session.state().brush.workFiles[2].IsOpen());
}

struct ContentCase {
  const char* what;
  // The brush's content, which ListAndSplit writes under its default name.
  std::string source;
  std::string texture;
  std::string expected;
};

// A polygon is held back until its end line arrives and is then written whole, which is why an
// unfinished one leaves no trace. Listing reads on past the end-of-list line but splitting stops
// there, so a late texture has a work file with nothing in it. In the long-line case 6 spaces and
// 294 characters make 300, and the cut at 255 leaves 249 of them.
TEST(SplitTextures, KeepsOnlyPolygonLinesUpToTheEndOfTheList) {
  const ContentCase cases[] = {
      {"lines between polygons and other lines inside one go nowhere",
       PolyList({Polygon("A", "1") + "\r\n  stray\r\n",
                 CrLf({"   Begin Polygon Texture=A", "\tnot a body line", "      Body",
                       "   End Polygon"})}),
       "A",
       Polygon("A", "1") + CrLf({"   Begin Polygon Texture=A", "      Body", "   End Polygon"})},
      {"a texture only after the end of the list gets an empty work file",
       PolyList({Polygon("A", "1")}) + Polygon("Late", "2"), "Late.tex", ""},
      {"the source may end without an end-of-list line",
       "Begin PolyList\r\n" + Polygon("A", "1") + Polygon("A", "2"), "A",
       Polygon("A", "1") + Polygon("A", "2")},
      {"a polygon whose end line never came goes nowhere",
       "Begin PolyList\r\n" + Polygon("A", "1") + "   Begin Polygon Texture=A\r\n      Body\r\n",
       "A", Polygon("A", "1")},
      {"a 300-character body line is written cut at 255",
       PolyList({CrLf(
           {"   Begin Polygon Texture=A", "      " + std::string(294, 'x'), "   End Polygon"})}),
       "A",
       CrLf({"   Begin Polygon Texture=A", "      " + std::string(249, 'x'), "   End Polygon"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Session session;
    ListAndSplit(session, c.source);
    // A case may give a texture or a file name: "A" becomes A.tex, while "Late.tex" is taken as it
    // stands.
    const std::string file = c.texture.ends_with(".tex") ? c.texture : c.texture + ".tex";
    EXPECT_EQ(session.ReadFile(file), c.expected);
    ExpectMessage(session, "Working... done.", 21, 10, 500);
  }
}

// The table has eight slots, and once it is full a new name replaces the eighth: T8 gives way to
// T9, and T9 to T10. A header whose name is not in the table leaves the current slot as it was,
// here slot 7.
TEST(SplitTextures, PolygonsOfUnlistedTexturesGoWithThePolygonBefore) {
  Session session;
  ListAndSplit(session, PolyList({Polygon("T1", "1"), Polygon("T2", "2"), Polygon("T3", "3"),
                                  Polygon("T4", "4"), Polygon("T5", "5"), Polygon("T6", "6"),
                                  Polygon("T7", "7"), Polygon("T8", "8"), Polygon("T9", "9"),
                                  Polygon("T10", "10")}));
  // Slot 8 holds T10; T8 follows T7 and T9 follows T8 into T7's file.
  EXPECT_EQ(session.ReadFile("T7.tex"),
            Polygon("T7", "7") + Polygon("T8", "8") + Polygon("T9", "9"));
  EXPECT_EQ(session.ReadFile("T10.tex"), Polygon("T10", "10"));
  EXPECT_FALSE(session.Exists("T8.tex"));
  EXPECT_FALSE(session.Exists("T9.tex"));
}

TEST(SplitTextures, HoldsAPolygonOfUpTo1005LinesAndClosesLongerOnesWithTheirEndLine) {
  Session session;
  // "Fits" fills the buffer exactly, with 1 + 1003 + 1 lines; "Over" has 1012 lines and runs past
  // it.
  ListAndSplit(session, PolyList({LongPolygon("Fits", 1003), LongPolygon("Over", 1010)}));

  EXPECT_EQ(session.ReadFile("Fits.tex"), LongPolygon("Fits", 1003));
  // Body lines from the 1004th on replace one another in the last slot, and the end line
  // takes that slot too: the polygon keeps its first 1003 body lines and its end line.
  EXPECT_EQ(session.ReadFile("Over.tex"), LongPolygon("Over", 1003));
}

TEST(SplitTextures, CreatesWorkFilesInTheCurrentDirectoryAndEmptiesOldOnes) {
  Session session;
  std::filesystem::create_directory("sub");
  session.WriteFile("A.tex", "old content\r\n");
  // The source lies in "sub" while the session stays in the folder above, so the two places a work
  // file could go differ.
  ListAndSplit(session, PolyList({Polygon("A", "1")}), "sub/brush.t3d");

  EXPECT_EQ(session.ReadFile("A.tex"), Polygon("A", "1"));
  EXPECT_FALSE(session.Exists("sub/A.tex"));
}

// Opening a file does not list it: without the List command the table is empty, although the brush
// does hold a polygon.
TEST(SplitTextures, WithoutListedTexturesRefusesAndCreatesNothing) {
  Session session;
  session.WriteFile("brush.t3d", PolyList({Polygon("A", "1")}));
  session.Run(KeyScript().Open("brush.t3d").Command(entry::kSplit));

  ExpectMessage(session, "No textures to splt: file is not open, incorrect T3D format or empty.",
                20, 12, 1000);
  EXPECT_EQ(session.Files(), (std::vector<std::string>{"brush.t3d"}));
  EXPECT_TRUE(MessageAreaBlank(session.screen()));
}

TEST(SplitTextures, RefusesANameThatIsNoPlainFileNameBeforeCreatingAnyFile) {
  // The explicit length 8 keeps the zero byte and what follows it; built from the literal alone,
  // the string would end at "nul".
  const std::string names[] = {"dir/wall", "../up", std::string("nul\0byte", 8)};
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    Session session;
    // With "dir" in place, dir/wall.tex could really be created, so the refusal cannot come from a
    // missing folder.
    std::filesystem::create_directory("dir");
    // "First" is a usable name and comes first, so a split that checked names one at a time would
    // leave First.tex behind.
    ListAndSplit(session, PolyList({Polygon("First", "1"), Polygon(name, "2")}));

    ExpectMessage(session, "Texture name can not be used as a file name, splitting halted.", 20, 12,
                  1000);
    EXPECT_EQ(session.Files(), (std::vector<std::string>{"brush.t3d", "dir"}));
    EXPECT_TRUE(std::filesystem::is_empty("dir"));
    EXPECT_FALSE(session.Exists("../up.tex"));
  }
}

// The listing compares names with letter case, so "Stone" and "stone" take two slots. On Windows
// both would name one file, and the split is refused before either is made.
TEST(SplitTextures, NamesDifferingInLetterCaseGetTheirOwnFilesWhereTheHostTellsThemApart) {
  Session session;
  ListAndSplit(session, PolyList({Polygon("Stone", "1"), Polygon("stone", "2")}));
#ifdef _WIN32
  ExpectMessage(session, "Two texture names give one file name, splitting halted.", 20, 12, 1000);
  EXPECT_EQ(session.Files(), (std::vector<std::string>{"brush.t3d"}));
#else
  EXPECT_EQ(session.ReadFile("Stone.tex"), Polygon("Stone", "1"));
  EXPECT_EQ(session.ReadFile("stone.tex"), Polygon("stone", "2"));
#endif
}

TEST(SplitTextures, WorkFilesARefusedSaveAsLeftOpenInOtherSlotsDoNotStopIt) {
  // The order is changed, Save as is refused for an empty name with the work files open in
  // the changed order, and a new listing puts the names back: B.tex is still open in slot 1
  // when slot 2 is to be written as B.tex.
  Session session;
  session.WriteFile("brush.t3d", PolyList({Polygon("A", "1"), Polygon("B", "2")}));
  const testing::SessionResult result = session.Run(KeyScript()
                                                        .Open("brush.t3d")
                                                        .Command(entry::kList)
                                                        .Command(entry::kSplit)
                                                        .Command(entry::kChangeOrder)
                                                        .PageDown()
                                                        .Enter()
                                                        .Command(entry::kSaveAs)
                                                        .Enter()
                                                        .Command(entry::kList)
                                                        .Command(entry::kSplit));

  // Both splits write the same contents, so the files alone cannot show that the second one ran;
  // the session must not have ended on the way.
  EXPECT_FALSE(result.ended) << result.afterword;
  EXPECT_EQ(session.ReadFile("A.tex"), Polygon("A", "1"));
  EXPECT_EQ(session.ReadFile("B.tex"), Polygon("B", "2"));
}

TEST(SplitTextures, StartsWithAnEmptyPolygonBufferEveryTime) {
  // The first brush leaves its last polygon, of A, in the buffer; the second begins with a
  // stray body line and end line before its first header.
  Session session;
  session.WriteFile("first.t3d", PolyList({Polygon("A", "1")}));
  session.WriteFile("second.t3d", "Begin PolyList\r\n      Vertex   +2\r\n   End Polygon\r\n" +
                                      Polygon("A", "3") + "End PolyList\r\n");
  session.Run(KeyScript()
                  .Open("first.t3d")
                  .Command(entry::kList)
                  .Command(entry::kSplit)
                  .Command(entry::kClose)
                  .Open("second.t3d")
                  .Command(entry::kList)
                  .Command(entry::kSplit));

  // Had the buffer and its slot survived, the stray end line would have written the first brush's
  // polygon and the stray body line ahead of this one.
  EXPECT_EQ(session.ReadFile("A.tex"), Polygon("A", "3"));
}

TEST(SplitTextures, RefusesWorkFilesThatCannotBeMadeBeforeCreatingAnyFile) {
  struct Case {
    const char* what;
    // The name the brush is saved and opened under, not its content.
    std::string source;
    std::string directory;  // made before the split, when not empty
    std::string message;
    std::vector<std::string> files;  // after the refusal
  };
  const Case cases[] = {
      {"a work file would be the source",
       "A.tex",
       "",
       "Texture A would overwrite the source, nothing was split.",
       {"A.tex"}},
      {"the source under another spelling of the work file's name",
       "./A.tex",
       "",
       "Texture A would overwrite the source, nothing was split.",
       {"A.tex"}},
      {"a directory named like a work file",
       "brush.t3d",
       "A.tex",
       "Texture A: work file cannot be created (Is a directory), nothing was split.",
       {"A.tex", "brush.t3d"}},
  };
  // A stands in the middle, so B.tex would already exist if each work file were checked only when
  // its turn came.
  const std::string brush = PolyList({Polygon("B", "1"), Polygon("A", "2"), Polygon("C", "3")});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Session session;
    if (!c.directory.empty()) std::filesystem::create_directory(c.directory);
    ListAndSplit(session, brush, c.source);

    ExpectMessage(session, c.message, 20, 12, 1000);
    EXPECT_TRUE(MessageAreaBlank(session.screen()));
    // In the first two cases A.tex is the source the session itself has open, so it is let go
    // before the test reads it.
    ReleaseFiles(session);
    EXPECT_EQ(session.Files(), c.files) << "nothing is created before the refusal";
    if (c.directory.empty()) {
      // The refused split must leave the source as it was. In the directory case A.tex is no file
      // to read.
      EXPECT_EQ(session.ReadFile("A.tex"), brush);
    }
  }
}

// The second split uses the table of the one listing. It must read the source from the start again
// and empty the work files first; otherwise they would end up empty or hold each polygon twice.
TEST(SplitTextures, RunningAgainWritesTheSameWorkFiles) {
  Session session;
  const std::string source = PolyList({Polygon("A", "1"), Polygon("B", "2")});
  session.WriteFile("brush.t3d", source);
  session.Run(KeyScript()
                  .Open("brush.t3d")
                  .Command(entry::kList)
                  .Command(entry::kSplit)
                  .Command(entry::kSplit));
  EXPECT_EQ(session.ReadFile("A.tex"), Polygon("A", "1"));
  EXPECT_EQ(session.ReadFile("B.tex"), Polygon("B", "2"));
}

}  // namespace
}  // namespace qorvel
