#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "brush_fixture.hpp"
#include "platform/fault_injection.hpp"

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
using testing::TrimmedRow;
namespace entry = testing::entry;
namespace fs = std::filesystem;

const std::string kA1 = Polygon("A", "1");
const std::string kB2 = Polygon("B", "2");
const std::string kA3 = Polygon("A", "3");
const std::string kSource = CrLf({"begin polylist"}) + kA1 + kB2 + kA3 + CrLf({"end polylist"});
const std::string kRecomposed = PolyList({kA1 + kA3, kB2});

TEST(SaveOverSource, KeepsPermissionsAndWritesThroughASymbolicLink) {
  Session session;
  fs::create_directory("real");
  session.WriteFile("real/brush.t3d", kSource);
  const auto permissions = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions("real/brush.t3d", permissions);
  fs::create_symlink("real/brush.t3d", "brush.t3d");
  session.Run(KeyScript()
                  .Open("brush.t3d")
                  .Command(entry::kList)
                  .Command(entry::kSplit)
                  .Command(entry::kSave)
                  .Command(entry::kClose));

  EXPECT_TRUE(fs::is_symlink("brush.t3d"));
  EXPECT_EQ(session.ReadFile("real/brush.t3d"), kRecomposed);
  EXPECT_EQ(fs::status("real/brush.t3d").permissions(), permissions);
  EXPECT_EQ(session.Files(), (std::vector<std::string>{"A.tex", "B.tex", "brush.t3d", "real"}));
}

/// Caps the size of any file this process writes, as a full disk would, for its lifetime.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previousHandler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previousHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  sighandler_t previousHandler_ = nullptr;
};

TEST(SaveOverSource, AWriteFailureMidCopyLeavesTheSourceIntact) {
  Session session;
  // Work files of an earlier split, far larger than the writes the limit lets through.
  std::string big;
  while (big.size() < 1'000'000) big += kA1;
  const std::string source = CrLf({"begin polylist"}) + big + kB2 + CrLf({"end polylist"});
  session.WriteFile("brush.t3d", source);
  session.WriteFile("A.tex", big);
  session.WriteFile("B.tex", kB2);
  testing::SessionResult result;
  {
    FileSizeLimit limit(300'000);
    result = session.Run(KeyScript().Open("brush.t3d").Command(entry::kList).Command(entry::kSave));
  }
  EXPECT_TRUE(result.ended);
  EXPECT_NE(result.exitCode, 0);
  EXPECT_NE(result.afterword.find("Runtime error "), std::string::npos);
  ReleaseFiles(session);
  EXPECT_EQ(session.ReadFile("brush.t3d"), source);
  EXPECT_EQ(session.Files(), (std::vector<std::string>{"A.tex", "B.tex", "brush.t3d"}))
      << "the temporary file is gone";
}

/// The file operations a Save as makes in one run, from start-up, after the commands of
/// `before`, and what it writes to out.t3d. Both runs start from `files`.
long OperationsOfSaveAs(Session& session, KeyScript (*before)(),
                        const std::vector<std::pair<std::string, std::string>>& files) {
  const auto runFromFiles = [&](const KeyScript& keys) {
    for (const auto& name : session.Files()) fs::remove(name);
    for (const auto& [name, bytes] : files) session.WriteFile(name, bytes);
    hostfile::InjectFileFault(0, 0);
    session.Run(keys);
    const long operations = hostfile::FileOperationCount();
    ReleaseFiles(session);
    return operations;
  };
  const long beforeSave = runFromFiles(before());
  const long all = runFromFiles(before().Command(entry::kSaveAs).Type("out.t3d").Enter());
  EXPECT_EQ(session.ReadFile("out.t3d"), kRecomposed);
  return all - beforeSave;
}

KeyScript OpenAndList() { return KeyScript().Open("brush.t3d").Command(entry::kList); }
KeyScript OpenListAndSplit() { return OpenAndList().Command(entry::kSplit); }
KeyScript OpenListSplitAndSave() { return OpenListAndSplit().Command(entry::kSave); }

// In the run that split the source, with the source and the work files as the Split left
// them, a save reads the work files alone; so after a Save over the source, which holds the
// same polygons since. A new start reads the source too, to check the work files.
TEST(Recompose, OnlyASaveOutsideTheRunThatSplitTheSourceReadsIt) {
  Session session;
  const std::vector<std::pair<std::string, std::string>> source = {{"brush.t3d", kSource}};
  const long afterSplit = OperationsOfSaveAs(session, OpenListAndSplit, source);
  const long afterSave = OperationsOfSaveAs(session, OpenListSplitAndSave, source);
  const long newStart = OperationsOfSaveAs(
      session, OpenAndList, {{"brush.t3d", kSource}, {"A.tex", kA1 + kA3}, {"B.tex", kB2}});
  EXPECT_EQ(afterSave, afterSplit);
  EXPECT_GT(newStart, afterSplit + 2) << "the check opens and reads the source";
}

// ---------------------------------------------------------------------------------------
// Another program changes a work file while a save holds it: POSIX holds are advisory, so
// nothing keeps it out. (Windows opens with share mode 0, and no other program gets in.)

const std::string kC4 = Polygon("C", "4");
const std::string kThreeTextures =
    CrLf({"begin polylist"}) + kA1 + kB2 + kA3 + kC4 + CrLf({"end polylist"});
const std::string kOldTarget = "the target as it was\r\n";
const char* const kNotTheSources =
    "The work files do not hold this source's polygons; split it again.";

/// Writes `text`, as long as what the file holds, over its start, as an editor that rewrites
/// in place would; its modification time ends a second later whatever the clock's grain.
void RewriteKeepingSize(const std::string& name, const std::string& text) {
  ASSERT_EQ(fs::file_size(name), text.size());
  const auto modified = fs::last_write_time(name);
  std::fstream(name, std::ios::binary | std::ios::in | std::ios::out) << text;
  fs::last_write_time(name, modified + std::chrono::seconds(1));
}

/// Polygons of texture A enough for A.tex to be copied in several blocks.
std::string ManyPolygonsOfA() {
  std::string polygons;
  while (polygons.size() < 3 * LineFile::kWriteBuffer) polygons += kA1;
  return polygons;
}

// Checked at the start of a save, a work file is changed while the Save-as prompt waits, or
// while the copy goes on (A.tex partly copied, the percentage shown): B.tex, still to be
// copied, or A.tex itself. The save refuses as its check does before anything takes the
// source's or the target's place, and leaves nothing. In the run that split the source, and
// in a new start, which checks the work files against it.
TEST(Recompose, AWorkFileChangedDuringASaveIsRefusedAndTakesNoFilesPlace) {
  struct Change {
    const char* what;
    const char* file;
    void (*apply)();  ///< none: nothing changes, and the save writes
  };
  const Change changes[] = {
      {"unchanged", "B.tex", nullptr},
      {"appended", "B.tex",
       [] { std::ofstream("B.tex", std::ios::binary | std::ios::app) << Polygon("B", "9"); }},
      {"truncated", "B.tex", [] { fs::resize_file("B.tex", 0); }},
      {"rewritten with its size kept", "B.tex",
       [] { RewriteKeepingSize("B.tex", Polygon("B", "7")); }},
      {"cut to half", "A.tex", [] { fs::resize_file("A.tex", fs::file_size("A.tex") / 2); }},
  };
  const std::string manyA = ManyPolygonsOfA();
  const std::string source =
      CrLf({"begin polylist"}) + manyA + kB2 + kA3 + kC4 + CrLf({"end polylist"});
  // The screens at which another program steps in.
  const auto atPrompt = [](const Screen& screen) {
    return TrimmedRow(screen, 20).starts_with("File name (NOTE:");
  };
  const auto duringCopy = [](const Screen& screen) {
    return TrimmedRow(screen, 21).ends_with("%");
  };
  struct Save {
    const char* what;
    bool saveAs;
    std::function<bool(const Screen&)> when;
  };
  const Save saves[] = {
      {"Save, during the copy", false, duringCopy},
      {"Save as, at its prompt", true, atPrompt},
      {"Save as, during the copy", true, duringCopy},
  };
  for (const bool newStart : {false, true}) {
    for (const Save& save : saves) {
      for (const Change& change : changes) {
        SCOPED_TRACE(std::string(newStart ? "a new start / " : "the run that split / ") +
                     save.what + " / " + change.what);
        Session session;
        session.WriteFile("out.t3d", kOldTarget);
        testing::OpenAndListDirectly(session, source);
        SplitTextures(session.state().brush, session.console());
        if (newStart) {
          ReleaseFiles(session);
          testing::OpenAndListDirectly(session, source);
        }
        bool changed = false;
        session.terminal().TickOnEveryReading(1000);
        session.terminal().AtPresent(save.when, [&] {
          changed = true;
          if (change.apply != nullptr) change.apply();
        });
        const std::string workFile = session.ReadFile(change.file);
        ToolState& state = session.state();
        if (save.saveAs) {
          SaveAs(state.brush, state.nameInput, session.console());
        } else {
          SaveOverSource(state.brush, session.console());
        }
        ASSERT_TRUE(changed) << "the save never showed the screen the change waits for";

        const std::string written = save.saveAs ? "out.t3d" : "brush.t3d";
        const std::string recomposed = PolyList({manyA + kA3, kB2, kC4});
        EXPECT_TRUE(MessageAreaBlank(session.screen()));
        for (int slot = 1; slot <= 3; ++slot) EXPECT_FALSE(state.brush.workFiles[slot].IsOpen());
        EXPECT_EQ(state.brush.sourceName.view(), "brush.t3d");
        EXPECT_TRUE(state.brush.sourceFile.IsOpen());
        if (change.apply == nullptr) {
          ReleaseFiles(session);
          EXPECT_EQ(session.ReadFile(written), recomposed);
          continue;
        }
        ExpectMessage(session, kNotTheSources, 20, 12, 1000);
        EXPECT_EQ(TrimmedRow(session.pauses().back().screen, 21), "") << "nothing beside it";
        EXPECT_EQ(TrimmedRow(session.screen(), 24), "") << "Save's notice is not shown";
        ReleaseFiles(session);
        EXPECT_EQ(session.ReadFile("brush.t3d"), source);
        EXPECT_EQ(session.ReadFile("out.t3d"), kOldTarget);
        EXPECT_EQ(session.Files(),
                  (std::vector<std::string>{"A.tex", "B.tex", "C.tex", "brush.t3d", "out.t3d"}))
            << "nothing is left";
        EXPECT_NE(session.ReadFile(change.file), workFile);
      }
    }
  }
}

// After a Save refused so, the source is the one open before: the next save of the same work
// files, split again, writes over it.
TEST(Recompose, ASaveRefusedForAChangedWorkFileKeepsTheSourceOpen) {
  Session session;
  testing::OpenAndListDirectly(session, kThreeTextures);
  SplitTextures(session.state().brush, session.console());
  session.terminal().TickOnEveryReading(1000);
  session.terminal().AtPresent(
      [](const Screen& screen) { return TrimmedRow(screen, 21).ends_with("%"); },
      [] { fs::resize_file("C.tex", 0); });
  SaveOverSource(session.state().brush, session.console());
  ExpectMessage(session, kNotTheSources, 20, 12, 1000);
  EXPECT_TRUE(session.state().brush.sourceFile.IsOpenForReading());

  SplitTextures(session.state().brush, session.console());
  SaveOverSource(session.state().brush, session.console());
  ExpectMessage(session, "Working... done.", 21, 10, 500);
  ReleaseFiles(session);
  EXPECT_EQ(session.ReadFile("brush.t3d"), PolyList({kA1 + kA3, kB2, kC4}));
}

// ---------------------------------------------------------------------------------------
// A source moved, removed or with another file put under its name while it is open.

const std::string kOtherBrush = PolyList({Polygon("X", "8")});

struct SourceMove {
  const char* what;
  void (*apply)();
};
const SourceMove kSourceMoves[] = {
    {"renamed", [] { fs::rename("brush.t3d", "moved.t3d"); }},
    {"removed", [] { fs::remove("brush.t3d"); }},
    {"replaced by another file",
     [] {
       fs::rename("brush.t3d", "moved.t3d");
       std::ofstream("brush.t3d", std::ios::binary) << kOtherBrush;
     }},
};

// List, Split and the saves that need the source's name give Open file's refusal: nothing
// is read from another file or written, and the session goes on with the source line as it
// was, for Close.
TEST(SourceMovedWhileOpen, ListSplitAndTheSavesThatNeedItsNameGiveOpenFilesRefusal) {
  struct Command {
    const char* what;
    bool splitFirst;  ///< in the run that split; else the work files lie there from an earlier run
    void (*run)(ToolState&, Console&);
  };
  const Command commands[] = {
      {"List", false, [](ToolState& s, Console& c) { ListTextures(s.brush, c); }},
      {"Split", false, [](ToolState& s, Console& c) { SplitTextures(s.brush, c); }},
      {"Save in the run that split", true,
       [](ToolState& s, Console& c) { SaveOverSource(s.brush, c); }},
      {"Save in a new start", false, [](ToolState& s, Console& c) { SaveOverSource(s.brush, c); }},
      {"Save as in a new start", false,
       [](ToolState& s, Console& c) { SaveAs(s.brush, s.nameInput, c); }},
  };
  for (const Command& command : commands) {
    for (const SourceMove& move : kSourceMoves) {
      SCOPED_TRACE(std::string(command.what) + " / " + move.what);
      Session session;
      testing::OpenAndListDirectly(session, kThreeTextures);
      SplitTextures(session.state().brush, session.console());
      if (!command.splitFirst) {
        ReleaseFiles(session);
        testing::OpenAndListDirectly(session, kThreeTextures);
      }
      const std::string workFileA = session.ReadFile("A.tex");
      move.apply();
      const std::vector<std::string> files = session.Files();
      ToolState& state = session.state();
      command.run(state, session.console());

      ExpectMessage(session, "Error: file does not exist or inacessible.", 21, 12, 1000);
      EXPECT_EQ(TrimmedRow(session.pauses().back().screen, 20), "") << "nothing beside it";
      EXPECT_TRUE(MessageAreaBlank(session.screen()));
      EXPECT_EQ(state.brush.sourceName.view(), "brush.t3d");
      EXPECT_EQ(state.brush.textureCount, 3);
      for (int slot = 1; slot <= 3; ++slot) EXPECT_FALSE(state.brush.workFiles[slot].IsOpen());
      EXPECT_EQ(session.Files(), files) << "nothing is written";
      EXPECT_EQ(session.ReadFile("A.tex"), workFileA);

      CloseSource(state.brush, session.console());
      ExpectMessage(session, "File is closed.", 20, 10, 500);
      EXPECT_EQ(state.brush.sourceName.view(), "none");
      ReleaseFiles(session);
      if (fs::exists("moved.t3d")) {
        EXPECT_EQ(session.ReadFile("moved.t3d"), kThreeTextures);
      }
      if (fs::exists("brush.t3d")) {
        EXPECT_EQ(session.ReadFile("brush.t3d"), kOtherBrush);
      }
    }
  }
}

// In the run that split it, with the source and the work files as the Split left them, Save
// as needs no check: it writes the list whatever became of the source's name.
TEST(SourceMovedWhileOpen, SaveAsFromWorkFilesThatNeedNoCheckStillWrites) {
  for (const SourceMove& move : kSourceMoves) {
    SCOPED_TRACE(move.what);
    Session session;
    testing::OpenAndListDirectly(session, kThreeTextures);
    SplitTextures(session.state().brush, session.console());
    move.apply();
    SaveAs(session.state().brush, session.state().nameInput, session.console());
    ExpectMessage(session, "File is open, storing...done.", 21, 10, 500);
    ReleaseFiles(session);
    EXPECT_EQ(session.ReadFile("out.t3d"), PolyList({kA1 + kA3, kB2, kC4}));
  }
}

// A source moved away and back is the source again: List reads it.
TEST(SourceMovedWhileOpen, ASourceMovedBackListsAgain) {
  Session session;
  testing::OpenAndListDirectly(session, kThreeTextures);
  fs::rename("brush.t3d", "moved.t3d");
  ListTextures(session.state().brush, session.console());
  ExpectMessage(session, "Error: file does not exist or inacessible.", 21, 12, 1000);
  fs::rename("moved.t3d", "brush.t3d");
  session.state().brush.textureCount = 0;
  ListTextures(session.state().brush, session.console());
  EXPECT_EQ(session.state().brush.textureCount, 3);
}

}  // namespace
}  // namespace qorvel
