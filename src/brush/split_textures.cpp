#include <cstddef>
#include <string_view>

#include "brush/brush_loops.hpp"
#include "brush/commands.hpp"
#include "brush/polygon_list.hpp"
#include "brush/progress.hpp"
#include "brush/work_file_checks.hpp"
#include "platform/palette.hpp"
#include "platform/work_file_hold.hpp"
#include "shell/main_screen.hpp"

namespace qorvel {

namespace {

// A Save as refused for want of a name leaves the work files open in their slots, and a
// listing since may have moved their names to other slots: every slot lets go of its file
// before any is opened again, so no name is still held by the slot that had it.
void ReleaseEarlierWorkFiles(ToolState& state) {
  for (LineFile& workFile : state.workFiles.all()) {
    if (workFile.IsOpen()) workFile.Close(Use::kTolerant);
    workFile.TakeResult();
  }
}

// Each work file is written as a replacement: it stands under its name only once complete.
void OpenWorkFiles(ToolState& state) {
  ReleaseEarlierWorkFiles(state);
  for (int slot = 1; slot <= state.textureCount; ++slot) {
    state.workText = WorkFileName(state.textureNames[slot]);
    state.workFiles[slot].Bind(state.workText);
    state.workFiles[slot].OpenForReplacing(Use::kStrict, Durability::kUnsynced);
  }
}

// The earlier work files of the table go before the first new one takes its name: a commit
// cut short then leaves some names empty, which Save refuses, and never a set of old and new
// files that Save would take for one brush.
void RemoveEarlierWorkFiles(const ToolState& state) {
  for (int slot = 1; slot <= state.textureCount; ++slot) {
    RemoveWorkFile(state.workFiles[slot].name().view());
  }
}

// The work files go under their names together, once every one is complete, so a Split that
// ends early leaves the work files of earlier runs as they were. Each is held as soon as it
// stands, until this run is done with it; the earlier files' holds stay until then, so no
// other program's Split finds a work file of this one unheld, except in the moment between
// the removal of the earlier files and the commits. Only another program's Split slipping in
// since the checks keeps a hold from being taken; the files are written all the same. Their
// identities are noted once they stand, so Save knows them unchanged.
void CommitWorkFiles(ToolState& state) {
  MarkWorkFileHoldsEarlier();
  RemoveEarlierWorkFiles(state);
  for (int slot = 1; slot <= state.textureCount; ++slot) {
    state.workFiles[slot].CommitReplacement();
    HoldWorkFile(state.workFiles[slot].name().view());
  }
  ReleaseEarlierWorkFileHolds();
  for (int slot = 1; slot <= state.textureCount; ++slot) state.workFiles[slot].Close();
  RecordWrittenWorkFiles(state.workFiles.all().first(state.textureCount), state.writtenWorkFiles);
}

// Nothing of an earlier Split may reach this one's work files: stray body or end lines
// before the first header would otherwise write the last polygon held into its slot.
void ForgetEarlierPolygon(ToolState& state) {
  state.polygon.slot = 0;
  state.polygon.lineCount = 0;
  state.polygon.size = 0;
  state.polygon.lastLine = 0;
}

// Reads up to the end-of-list line, or to the end of the file when none comes; a polygon
// whose end line never came goes to no work file. What the work files miss is the screen's
// to keep quiet about.
void DistributePolygons(ToolState& state, WorkProgress& progress) {
  const auto report = [&progress](std::size_t doneBytes) { progress.Check(doneBytes); };
  SplitLosses unreported;
  SplitPolygons(state.sourceFile, state.textureNames.all(),
                state.workFiles.all().first(state.textureCount), state.polygon, report, unreported);
}

void WriteWorkFiles(ToolState& state, Console& console) {
  console.SetForeground(colour::kLightGreen);
  console.Write("QORVEL is assigning output files.");
  console.Pause(500);
  OpenWorkFiles(state);
  console.MoveCursor(1, layout::kSecondMessageRow);
  console.Write("Working...");
  console.Pause(500);
  state.sourceFile.OpenForReading();
  const hostfile::Identity source = state.sourceFile.Identity();
  WorkProgress progress(console, state.sourceFile.SizeAtOpen());
  DistributePolygons(state, progress);
  CommitWorkFiles(state);
  state.splitSource = source;
  progress.Finish();
  console.Write(" done.");
  console.Pause(500);
}

}  // namespace

void SplitTextures(ToolState& state, Console& console) {
  console.MoveCursor(1, layout::kFirstMessageRow);
  ForgetEarlierPolygon(state);
  const SplitTable table{state.textureNames.all(), state.textureCount};
  SplitRefusal refusal;
  if (state.textureCount < 1) {
    refusal.Append("No textures to splt: file is not open, incorrect T3D format or empty.");
  } else {
    refusal = CheckWorkFiles(table, state.sourceName.view());
    if (refusal.empty()) refusal = HoldExistingWorkFiles(table);
  }
  if (!refusal.empty()) {
    ShowRefusal(console, layout::kFirstMessageRow, refusal);
  } else {
    WriteWorkFiles(state, console);
  }
  ClearMessageArea(console);
}

}  // namespace qorvel
