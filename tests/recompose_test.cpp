/*
 * Checks how a split and reordered brush is written back as one polygon list, over its own source
 * or into a typed file, and when both saves must refuse. A test puts brush.t3d in the Session's
 * folder, drives Open, List, Split and a save by scripted keys or direct calls, then examines
 * files, recorded pauses, screen and tool state. The work files A.tex, B.tex and C.tex link the
 * steps: Split writes them and a save joins them in table order, so they must still match the
 * source. A source held open is released before it is read back.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "brush_fixture.hpp"

namespace qorvel {
namespace {

using testing::CellAt;
using testing::CrLf;
using testing::ExpectMessage;
using testing::KeyScript;
using testing::MessageAreaBlank;
using testing::Polygon;
using testing::PolyList;
using testing::ReleaseFiles;
using testing::Session;
using testing::SpanHasColours;
using testing::TextAt;
using testing::TrimmedRow;
namespace entry = testing::entry;

// A occurs twice with B between, so grouping is visible: Split has to bring polygons 1 and 3
// together in A.tex, while B.tex gets 2 and C.tex gets 4.
const std::string kA1 = Polygon("A", "1");
const std::string kB2 = Polygon("B", "2");
const std::string kA3 = Polygon("A", "3");
const std::string kC4 = Polygon("C", "4");
// A source laid out unlike the recomposed list: other frame lines, stray lines.
const std::string kSource = CrLf({"BEGIN POLYLIST", "; exported"}) + kA1 + kB2 + "\r\n" + kA3 +
                            kC4 + CrLf({"end polylist", "trailing"});
// 61 characters long, the width the tests below read from column 1 of row 24.
const std::string kNotice = "Recomposed original file is still open, close it before exit.";

/// Opens, lists and splits kSource, then exchanges A and B (PgDn on row 1): B, A, C.
KeyScript SplitAndReorder() {
  KeyScript keys;
  keys.Open("brush.t3d").Command(entry::kList).Command(entry::kSplit);
  keys.Command(entry::kChangeOrder).PageDown().Enter();
  return keys;
}

// A's polygons keep their source order inside the group, 1 before 3. The stray lines of kSource do
// not come along.
const std::string kReordered = PolyList({kB2, kA1 + kA3, kC4});

TEST(SaveAs, WritesTheGroupsInTheTableOrderIntoTheTypedFile) {
  Session session;
  session.WriteFile("brush.t3d", kSource);
  KeyScript keys = SplitAndReorder();
  keys.Command(entry::kSaveAs).Type("out.t3d").Enter();
  session.Run(keys);

  EXPECT_EQ(session.ReadFile("out.t3d"), kReordered);
  // The numbers are row, foreground colour and pause in milliseconds. The second text completes
  // the first on the same row, so each needs its own pause to be recorded.
  ExpectMessage(session, "File is open, storing...", 21, 10, 500);
  ExpectMessage(session, "File is open, storing...done.", 21, 10, 500);
  const ToolState& state = session.state();
  EXPECT_FALSE(state.brush.saveAsFile.IsOpen());
  for (int slot = 1; slot <= 3; ++slot) EXPECT_FALSE(state.brush.workFiles[slot].IsOpen());
  EXPECT_EQ(state.brush.sourceName.view(), "brush.t3d");
  EXPECT_TRUE(state.brush.sourceFile.IsOpenForReading());
  EXPECT_TRUE(MessageAreaBlank(session.screen()));
  EXPECT_EQ(TrimmedRow(session.screen(), 24), "") << "Save as leaves no notice";
  ReleaseFiles(session);
  EXPECT_EQ(session.ReadFile("brush.t3d"), kSource);
}

TEST(SaveAs, PromptsInWhiteAndEchoesInYellow) {
  Session session;
  session.WriteFile("brush.t3d", kSource);
  // No Enter follows the name, so the script runs out inside the prompt and the screen keeps both
  // the prompt and the part typed so far.
  session.Run(SplitAndReorder().Command(entry::kSaveAs).Type("out"));

  const Screen& screen = session.screen();
  const std::string prompt = "File name (NOTE: file will be overwritten if exist): ";
  // The prompt is 53 characters with its closing space, so the echo starts at column 54.
  EXPECT_EQ(TextAt(screen, 1, 20, 53), prompt);
  EXPECT_TRUE(SpanHasColours(screen, 1, 20, 53, 15, 0));
  EXPECT_EQ(TextAt(screen, 54, 20, 3), "out");
  EXPECT_TRUE(SpanHasColours(screen, 54, 20, 3, 14, 0));
}

TEST(SaveAs, ReplacesAnExistingFileAndLeavesSavesNoticeStanding) {
  Session session;
  session.WriteFile("brush.t3d", kSource);
  // Filler unlike any list: a remnant of it before or behind the new text would fail the
  // comparison.
  session.WriteFile("out.t3d", std::string(5000, 'z'));
  KeyScript keys = SplitAndReorder();
  // Save puts the notice on row 24 first. Save as must then leave it there, since the source is
  // still open for writing.
  keys.Command(entry::kSave).Command(entry::kSaveAs).Type("out.t3d").Enter();
  session.Run(keys);

  EXPECT_EQ(session.ReadFile("out.t3d"), kReordered);
  EXPECT_EQ(TextAt(session.screen(), 1, 24, 61), kNotice);
}

TEST(SaveOverSource, RewritesTheSourceAndLeavesItOpenWithANoticeUntilClose) {
  Session session;
  session.WriteFile("brush.t3d", kSource);
  KeyScript keys = SplitAndReorder();
  keys.Command(entry::kSave);
  session.Run(keys);

  ExpectMessage(session, "QORVEL is storing data.", 20, 10, 500);
  ExpectMessage(session, "Working... done.", 21, 10, 500);
  EXPECT_TRUE(session.state().brush.sourceFile.IsOpenForWriting());
  EXPECT_EQ(session.state().brush.sourceName.view(), "brush.t3d");
  const Screen& screen = session.screen();
  EXPECT_EQ(TextAt(screen, 1, 24, 61), kNotice);
  EXPECT_TRUE(SpanHasColours(screen, 1, 24, 61, 14, 0));
  EXPECT_TRUE(MessageAreaBlank(screen));
  EXPECT_EQ(session.Files(), (std::vector<std::string>{"A.tex", "B.tex", "C.tex", "brush.t3d"}))
      << "no temporary file is left";
  ReleaseFiles(session);
  EXPECT_EQ(session.ReadFile("brush.t3d"), kReordered);
}

TEST(SaveOverSource, ASecondSaveWritesTheSameFileAndCloseTakesTheNoticeAway) {
  Session session;
  session.WriteFile("brush.t3d", kSource);
  KeyScript keys = SplitAndReorder();
  // The second Save meets a source already open for writing and has to begin the list anew;
  // appending would give the groups twice. Close then releases the file, so it can be read
  // directly.
  keys.Command(entry::kSave).Command(entry::kSave).Command(entry::kClose);
  session.Run(keys);

  EXPECT_EQ(session.ReadFile("brush.t3d"), kReordered);
  ExpectMessage(session, "File is closed.", 20, 10, 500);
  EXPECT_EQ(TrimmedRow(session.screen(), 24), "");
  // Blank text is not enough: the cell must lose the notice's colour as well, foreground 0 in
  // place of 14.
  EXPECT_EQ(CellAt(session.screen(), 1, 24).foreground, 0);
}

TEST(SaveOverSource, TheRewrittenSourceListsAndSplitsAgain) {
  Session session;
  session.WriteFile("brush.t3d", kSource);
  KeyScript keys = SplitAndReorder();
  // List reads the file just recomposed, so the table follows its order B, A, C, and B comes first
  // without another exchange.
  keys.Command(entry::kSave).Command(entry::kList).Command(entry::kSplit);
  session.Run(keys);
  const ToolState& state = session.state();
  ASSERT_EQ(state.brush.textureCount, 3);
  EXPECT_EQ(state.brush.textureNames[1].view(), "B");
  EXPECT_EQ(session.ReadFile("A.tex"), kA1 + kA3);
}

struct RefusalCase {
  const char* what;
  KeyScript keys;
  std::vector<std::string> lines;  // from row 20 on
  int pause;
};

TEST(Recompose, BothSavesRefuseAndTouchNoFile) {
  const std::vector<std::string> missing = {
      "QORVEL is unable to open one or more source temporary files.",
      "Files may be moved or locked by another process, or there is",
      "a disk error. Saving data will be unsuccesful.",
      "To prevent source corruption QORVEL storing routine has been halted."};
  for (const int command : {entry::kSave, entry::kSaveAs}) {
    // Built anew for each command, as the key scripts contain it. No name is typed even for Save
    // as: the refusal has to come before its prompt.
    const RefusalCase cases[] = {
        {"no source", KeyScript().Command(command), {"File is not open, nothing to save."}, 1000},
        {"not listed",
         KeyScript().Open("brush.t3d").Command(command),
         {"No data, split the textures first."},
         1000},
        // Listed but never split here: A.tex lies on disk from earlier, B.tex is missing.
        {"a missing work file",
         KeyScript().Open("brush.t3d").Command(entry::kList).Command(command), missing, 3000},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (command == entry::kSave ? " / Save" : " / Save as"));
      Session session;
      session.WriteFile("brush.t3d", kSource);
      // Lets the first work file be found, so that the second is the missing one; a B.tex created
      // by the attempt would show in the file list.
      session.WriteFile("A.tex", kA1);
      session.Run(c.keys);
      for (size_t i = 0; i < c.lines.size(); ++i) {
        ExpectMessage(session, c.lines[i], 20 + static_cast<int>(i), 12, c.pause);
      }
      EXPECT_EQ(session.Files(), (std::vector<std::string>{"A.tex", "brush.t3d"}));
      EXPECT_TRUE(MessageAreaBlank(session.screen()));
      EXPECT_EQ(TrimmedRow(session.screen(), 24), "");
      ReleaseFiles(session);
      EXPECT_EQ(session.ReadFile("brush.t3d"), kSource);
    }
  }
}

// ---------------------------------------------------------------------------------------
// The work files hold the open source's polygons, as a Split of it now would write them.

const char* const kNotTheSources =
    "The work files do not hold this source's polygons; split it again.";

/// The source with one polygon changed.
const std::string kEdited = PolyList({kA1, Polygon("B", "5"), kA3, kC4});

/// Closes the source, puts `text` in its place, as an editor would while no program holds it,
/// and opens and lists it again in the same run.
void ReopenEdited(Session& session, const std::string& text) {
  // The same ToolState serves before and after the edit, so whatever an earlier Split left in it
  // is still there when the save runs. The work files on disk are not touched here.
  CloseSource(session.state().brush, session.console());
  session.WriteFile("brush.t3d", text);
  OpenNamedSource(session.state().brush, session.console(), HostName::FromHostBytes("brush.t3d"));
  ListTextures(session.state().brush, session.console());
}

// Those of another brush, of an earlier state of this one, or a set of both are refused by
// both saves before anything is written; the session goes on.
TEST(Recompose, WorkFilesThatDoNotHoldTheSourcesPolygonsAreRefused) {
  struct Case {
    const char* what;
    void (*prepare)(Session&);  ///< leaves brush.t3d open and listed, its work files on disk
    const std::string& source;  ///< what brush.t3d holds then: an open source is not read,
                                ///< since not every host lets another open in
  };
  const Case cases[] = {
      {"another brush's work files at a new start",
       [](Session& s) {
         // Names and number of files fit the source; the polygons inside do not, 7, 8 and 9
         // against 1 to 4. A check of names alone would let them pass.
         s.WriteFile("A.tex", Polygon("A", "7"));
         s.WriteFile("B.tex", Polygon("B", "8"));
         s.WriteFile("C.tex", Polygon("C", "9"));
         testing::OpenAndListDirectly(s, kSource);
       },
       kSource},
      {"the source edited after its Split",
       [](Session& s) {
         testing::OpenAndListDirectly(s, kSource);
         SplitTextures(s.state().brush, s.console());
         // Leaves B.tex with polygon 2 while the source now has 5. A.tex and C.tex still match, so
         // one differing file must be enough to refuse.
         ReopenEdited(s, kEdited);
       },
       kEdited},
      {"one work file of an earlier Split among those of the last one",
       [](Session& s) {
         testing::OpenAndListDirectly(s, kSource);
         SplitTextures(s.state().brush, s.console());
         // Keeps polygon 2 from the first Split. The second Split writes 5, and putting the old
         // text back then leaves a set in which A and C are current and B is not.
         const std::string earlierB = s.ReadFile("B.tex");
         ReopenEdited(s, kEdited);
         SplitTextures(s.state().brush, s.console());
         s.WriteFile("B.tex", earlierB);
       },
       kEdited},
      {"a work file with text behind a Ctrl-Z",
       [](Session& s) {
         // Ctrl-Z ends a text file by DOS convention, so a reader that stops there sees the right
         // polygons 1 and 3. The extra polygon behind the mark must still lead to a refusal.
         s.WriteFile("A.tex", kA1 + kA3 + "\x1a" + Polygon("A", "7"));
         s.WriteFile("B.tex", kB2);
         s.WriteFile("C.tex", kC4);
         testing::OpenAndListDirectly(s, kSource);
       },
       kSource},
  };
  struct Save {
    const char* what;
    void (*run)(ToolState&, Console&);
  };
  const Save saves[] = {
      {" / Save", [](ToolState& state, Console& console) { SaveOverSource(state.brush, console); }},
      {" / Save as",
       [](ToolState& state, Console& console) { SaveAs(state.brush, state.nameInput, console); }},
  };
  for (const Save& save : saves) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + save.what);
      Session session;
      c.prepare(session);
      // Taken before the save, so the later comparison shows that a refused work file is neither
      // repaired nor replaced.
      const std::string workFileB = session.ReadFile("B.tex");
      save.run(session.state(), session.console());

      ExpectMessage(session, kNotTheSources, 20, 12, 1000);
      EXPECT_TRUE(MessageAreaBlank(session.screen()));
      EXPECT_EQ(TrimmedRow(session.screen(), 24), "");
      // The last pause must be the refusal itself; a save that went on would show its progress or
      // a further message on row 21.
      EXPECT_EQ(TrimmedRow(session.pauses().back().screen, 21), "") << "nothing after it";
      for (int slot = 1; slot <= 3; ++slot)
        EXPECT_FALSE(session.state().brush.workFiles[slot].IsOpen());
      EXPECT_EQ(session.state().brush.sourceName.view(), "brush.t3d");
      ReleaseFiles(session);
      EXPECT_EQ(session.ReadFile("brush.t3d"), c.source);
      EXPECT_EQ(session.ReadFile("B.tex"), workFileB);
      EXPECT_EQ(session.Files(),
                (std::vector<std::string>{"A.tex", "B.tex", "C.tex", "brush.t3d"}));
    }
  }
}

// A work file that another program changed after the Split that wrote it is checked again,
// and refused: so a rewrite that keeps its size and puts its modification time back.
TEST(Recompose, AWorkFileChangedSinceTheSplitThatWroteItIsRefused) {
  struct Change {
    const char* what;
    void (*apply)();
  };
  const Change changes[] = {
      {"appended",
       [] { std::ofstream("B.tex", std::ios::binary | std::ios::app) << Polygon("B", "9"); }},
      {"truncated", [] { std::filesystem::resize_file("B.tex", 0); }},
      {"rewritten with its size and modification time kept",
       [] {
         // Read before the write, which would otherwise replace it with the present time.
         const auto modified = std::filesystem::last_write_time("B.tex");
         // Opening for both input and output does not truncate, so the polygon is overwritten in
         // place. The temporary stream closes at the end of the statement, hence the write is
         // finished before the old time is put back.
         std::fstream("B.tex", std::ios::binary | std::ios::in | std::ios::out)
             << Polygon("B", "7");
         std::filesystem::last_write_time("B.tex", modified);
       }},
  };
  for (const int command : {entry::kSave, entry::kSaveAs}) {
    for (const Change& change : changes) {
      SCOPED_TRACE(std::string(change.what) + (command == entry::kSave ? " / Save" : " / Save as"));
      Session session;
      testing::OpenAndListDirectly(session, kSource);
      SplitTextures(session.state().brush, session.console());
      // Past the grain of a file system's clock, which may count in ticks of some milliseconds.
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      change.apply();
      const std::string workFileB = session.ReadFile("B.tex");
      if (command == entry::kSave) {
        SaveOverSource(session.state().brush, session.console());
      } else {
        SaveAs(session.state().brush, session.state().nameInput, session.console());
      }
      ExpectMessage(session, kNotTheSources, 20, 12, 1000);
      ReleaseFiles(session);
      EXPECT_EQ(session.ReadFile("brush.t3d"), kSource);
      EXPECT_EQ(session.ReadFile("B.tex"), workFileB);
      EXPECT_EQ(session.Files(),
                (std::vector<std::string>{"A.tex", "B.tex", "C.tex", "brush.t3d"}));
    }
  }
}

// A new start finds the work files of the source, or of its recomposed list, as they are:
// the check passes and both saves write.
TEST(Recompose, ANewStartSavesWorkFilesThatHoldTheSourcesPolygons) {
  const std::string listed = PolyList({kA1 + kA3, kB2, kC4});
  struct Case {
    const char* what;
    KeyScript first;       ///< the first run
    std::string expected;  ///< what the second run's save writes
  };
  // A new run takes its order from the source, not from the earlier table. After a Split alone the
  // exchange is lost and the list is A, B, C; after a Save the source itself begins with B, so B,
  // A, C remains.
  const Case cases[] = {
      {"the work files of a Split of the source", SplitAndReorder(), listed},
      {"the source recomposed over itself", SplitAndReorder().Command(entry::kSave), kReordered},
  };
  for (const int command : {entry::kSave, entry::kSaveAs}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (command == entry::kSave ? " / Save" : " / Save as"));
      Session session;
      session.WriteFile("brush.t3d", kSource);
      session.Run(c.first);
      ReleaseFiles(session);
      // No Split here: the save has to make do with the work files the first run left.
      KeyScript second = KeyScript().Open("brush.t3d").Command(entry::kList).Command(command);
      if (command == entry::kSaveAs) second.Type("out.t3d").Enter();
      session.Run(second);
      ReleaseFiles(session);
      EXPECT_EQ(session.ReadFile(command == entry::kSave ? "brush.t3d" : "out.t3d"), c.expected);
    }
  }
}

TEST(SaveAs, AnEmptyNameWritesNothing) {
  Session session;
  session.WriteFile("brush.t3d", kSource);
  session.Run(SplitAndReorder().Command(entry::kSaveAs).Enter());
  ExpectMessage(session, "Error: file name is empty.", 21, 12, 1000);
  EXPECT_EQ(session.Files(), (std::vector<std::string>{"A.tex", "B.tex", "C.tex", "brush.t3d"}));
}

TEST(SaveAs, ATargetThatCannotBeCreatedIsARefusalNotAnEnd) {
  // An existing folder, a path whose folder is missing, the source that is open, and a work file
  // this very save has to read. Accepting either of the last two would overwrite the save's own
  // input.
  for (const std::string target : {"folder", "nodir/out.t3d", "brush.t3d", "A.tex"}) {
    SCOPED_TRACE(target);
    Session session;
    session.WriteFile("brush.t3d", kSource);
    std::filesystem::create_directory("folder");
    KeyScript keys = SplitAndReorder();
    keys.Command(entry::kSaveAs).Type(target).Enter();
    // The program goes on: a second Save as with a usable name works.
    keys.Command(entry::kSaveAs).Type("out.t3d").Enter();
    const auto result = session.Run(keys);

    EXPECT_FALSE(result.ended);
    ExpectMessage(session, "Error: file can not be created.", 21, 12, 1000);
    for (int slot = 1; slot <= 3; ++slot) {
      EXPECT_FALSE(session.state().brush.workFiles[slot].IsOpen()) << "slot " << slot;
    }
    ReleaseFiles(session);
    EXPECT_EQ(session.ReadFile("brush.t3d"), kSource);
    EXPECT_EQ(session.ReadFile("A.tex"), kA1 + kA3);
    EXPECT_EQ(session.ReadFile("out.t3d"), kReordered);
  }
}

}  // namespace
}  // namespace qorvel
