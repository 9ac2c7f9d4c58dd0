#include <cstddef>
#include <string_view>

#include "brush/brush_loops.hpp"
#include "brush/polygon_list.hpp"
#include "brush/work_file_checks.hpp"
#include "platform/console/palette.hpp"
#include "platform/work_file_hold.hpp"
#include "shell/commands/commands.hpp"
#include "shell/commands/progress.hpp"
#include "shell/screen/main_screen.hpp"

namespace qorvel {

namespace {

// A Save as refused for want of a name leaves the work files open in their slots, and a
// listing since may have moved their names to other slots: every slot lets go of its file
// before any is opened again, so no name is still held by the slot that had it.
void ReleaseEarlierWorkFiles(BrushSession& session) {
  for (LineFile& workFile : session.workFiles.all()) {
    if (workFile.IsOpen()) workFile.Close(Use::kTolerant);
    workFile.TakeResult();
  }
}

// Each work file is written as a replacement: it stands under its name only once complete.
void OpenWorkFiles(BrushSession& session) {
  ReleaseEarlierWorkFiles(session);
  for (int slot = 1; slot <= session.textureCount; ++slot) {
    session.workFiles[slot].Bind(WorkFileName(session.textureNames[slot]));
    session.workFiles[slot].OpenForReplacing(Use::kStrict, Durability::kUnsynced);
  }
}

// The earlier work files of the table go before the first new one takes its name: a commit
// cut short then leaves some names empty, which Save refuses, and never a set of old and new
// files that Save would take for one brush.
void RemoveEarlierWorkFiles(const BrushSession& session) {
  for (int slot = 1; slot <= session.textureCount; ++slot) {
    RemoveWorkFile(session.workFiles[slot].name().view());
  }
}

// The work files go under their names together, once every one is complete, so a Split that
// ends early leaves the work files of earlier runs as they were. Each is held as soon as it
// stands, until this run is done with it; the earlier files' holds stay until then, so no
// other program's Split finds a work file of this one unheld, except in the moment between
// the removal of the earlier files and the commits. Only another program's Split slipping in
// since the checks keeps a hold from being taken; the files are written all the same. Their
// identities are noted once they stand, so Save knows them unchanged.
// A commit the host refuses (a file another program has open, sharing its deletion, keeps
// its name until that program lets go) ends the commits there: the files not yet in place
// are dropped, so each name holds this Split's file or none, and nothing is noted for Save.
SplitRefusal CommitWorkFiles(BrushSession& session) {
  MarkWorkFileHoldsEarlier();
  RemoveEarlierWorkFiles(session);
  SplitRefusal refusal;
  for (int slot = 1; slot <= session.textureCount && refusal.empty(); ++slot) {
    LineFile& workFile = session.workFiles[slot];
    workFile.CommitReplacement(Use::kTolerant);
    if (workFile.TakeResult() != 0) {
      refusal = WorkFileNotReplaced(session.textureNames[slot], workFile.FailureReason());
    } else {
      HoldWorkFile(workFile.name().view());
    }
  }
  ReleaseEarlierWorkFileHolds();
  for (int slot = 1; slot <= session.textureCount; ++slot) {
    if (session.workFiles[slot].IsOpen()) session.workFiles[slot].Close();
  }
  if (refusal.empty()) {
    RecordWrittenWorkFiles(session.workFiles.all().first(session.textureCount),
                           session.writtenWorkFiles);
  } else {
    session.writtenWorkFiles.fill(WrittenWorkFile{});
  }
  return refusal;
}

// Reads up to the end-of-list line, or to the end of the file when none comes; a polygon
// whose end line never came goes to no work file. What the work files miss is the screen's
// to keep quiet about.
void DistributePolygons(BrushSession& session, WorkProgress& progress) {
  const auto report = [&progress](std::size_t doneBytes) { progress.Check(doneBytes); };
  SplitLosses unreported;
  SplitPolygons(session.sourceFile, session.textureNames.all(),
                session.workFiles.all().first(session.textureCount), session.polygon, report,
                unreported);
}

// The source, opened again, is read from its first line.
void WriteWorkFiles(BrushSession& session, Console& console) {
  console.SetForeground(colour::kLightGreen);
  console.Write("QORVEL is assigning output files.");
  console.Pause(500);
  OpenWorkFiles(session);
  console.MoveCursor(1, layout::kSecondMessageRow);
  console.Write("Working...");
  console.Pause(500);
  const hostfile::Identity source = session.sourceFile.Identity();
  WorkProgress progress(console, session.sourceFile.SizeAtOpen());
  DistributePolygons(session, progress);
  const SplitRefusal refusal = CommitWorkFiles(session);
  if (!refusal.empty()) {
    session.splitSource = {};
    ClearMessageArea(console);
    ShowRefusal(console, layout::kFirstMessageRow, refusal);
    return;
  }
  session.splitSource = source;
  progress.Finish();
  console.Write(" done.");
  console.Pause(500);
}

// What stands in the way of a Split of the listed source, checked before any work file is
// held or written; empty when nothing does.
SplitRefusal CheckSplit(BrushSession& session) {
  SplitRefusal refusal;
  if (session.textureCount < 1) {
    refusal.Append("No textures to splt: file is not open, incorrect T3D format or empty.");
    return refusal;
  }
  const SplitTable table{session.textureNames.all(), session.textureCount};
  refusal = CheckWorkFiles(table, session.sourceName.view());
  if (refusal.empty()) refusal = HoldExistingWorkFiles(table);
  return refusal;
}

}  // namespace

// A listed source is opened again first: one whose name no longer leads to it gets Open
// file's refusal, with nothing held or written.
void SplitTextures(BrushSession& session, Console& console) {
  console.MoveCursor(1, layout::kFirstMessageRow);
  // Nothing of an earlier Split may reach this one's work files: stray body or end lines
  // before the first header would otherwise write the last polygon held into its slot.
  session.polygon.Clear();
  if (session.textureCount >= 1 && !ReopenSource(session)) {
    RefuseInaccessibleSource(console);
  } else if (const SplitRefusal refusal = CheckSplit(session); !refusal.empty()) {
    ShowRefusal(console, layout::kFirstMessageRow, refusal);
  } else {
    WriteWorkFiles(session, console);
  }
  ClearMessageArea(console);
}

}  // namespace qorvel
