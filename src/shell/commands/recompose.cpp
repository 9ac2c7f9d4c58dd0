#include <array>
#include <span>

#include "brush/brush_loops.hpp"
#include "brush/polygon_list.hpp"
#include "platform/console/palette.hpp"
#include "platform/work_file_hold.hpp"
#include "shell/commands/commands.hpp"
#include "shell/commands/progress.hpp"
#include "shell/screen/main_screen.hpp"

namespace qorvel {

namespace {

// A save that stopped part way has closed the work files it copied already.
void CloseWorkFiles(BrushSession& session) {
  for (int slot = 1; slot <= session.textureCount; ++slot) {
    if (session.workFiles[slot].IsOpen()) session.workFiles[slot].Close();
  }
}

// A work file that another program holds is another program's, in use: it cannot be
// opened, as every open is exclusive.
bool OpenWorkFile(LineFile& workFile, const Line& name) {
  workFile.Bind(name);
  if (WorkFileHeldElsewhere(name.view())) return false;
  workFile.OpenForReading(Use::kTolerant);
  return workFile.TakeResult() == result::kOk;
}

// Opens the work file of every listed slot, trying them all; true when each one opened.
bool OpenWorkFiles(BrushSession& session) {
  bool allOpened = true;
  for (int slot = 1; slot <= session.textureCount; ++slot) {
    if (!OpenWorkFile(session.workFiles[slot], WorkFileName(session.textureNames[slot]))) {
      allOpened = false;
    }
  }
  return allOpened;
}

void ReportMissingWorkFiles(Console& console) {
  console.SetForeground(colour::kLightRed);
  WriteLines(console, layout::kFirstMessageRow,
             {"QORVEL is unable to open one or more source temporary files.",
              "Files may be moved or locked by another process, or there is",
              "a disk error. Saving data will be unsuccesful.",
              "To prevent source corruption QORVEL storing routine has been halted."});
  console.Pause(3000);
}

// The source still holds what the last Split read, or what a Save over it wrote since: its
// identity is the one noted then. A rename or a removal changes its change time alone, so
// where its name no longer leads to it that time is not asked for.
bool SourceAsSplitLeftIt(const BrushSession& session) {
  const hostfile::Identity now = session.sourceFile.Identity();
  const hostfile::Identity& split = session.splitSource;
  if (!hostfile::SameFile(now, split) || now.size != split.size || now.modified != split.modified) {
    return false;
  }
  return now.changed == split.changed || !SourceNameLeadsToOpenFile(session);
}

// In the run that split this source, with the source and the work files as that Split left
// them (or a Save over the source since, which wrote the same polygons), the work files are
// known to hold the source's polygons.
bool KnownToHoldSourcePolygons(const BrushSession& session) {
  return SourceAsSplitLeftIt(session) &&
         AllWrittenThisRun(session.workFiles.all().first(session.textureCount),
                           session.writtenWorkFiles);
}

// Reads the source, open again at its first line, as Split does, beside the open work files;
// the check starts as a Split does, with no polygon carried over.
bool WorkFilesHoldSourcePolygons(BrushSession& session) {
  session.polygon.Clear();
  const auto ignore = [](std::size_t) {};
  return WorkFilesMatchSource(session.sourceFile, session.textureNames.all(),
                              session.workFiles.all().first(session.textureCount), session.polygon,
                              ignore);
}

void RefuseWorkFilesOfAnotherSource(BrushSession& session, Console& console) {
  ShowRefusal(console, layout::kFirstMessageRow,
              "The work files do not hold this source's polygons; split it again.");
  CloseWorkFiles(session);
}

/// What a save writes to: the source's own name, or a file of its own.
enum class SaveTarget { kSource, kOtherFile };

/// The identity of each open work file as it was checked, slot 1 first.
using CheckedIdentities = std::array<hostfile::Identity, kMaxTextures>;

// Noted before the check reads them, so that a change while it reads counts too.
void NoteCheckedIdentities(const BrushSession& session, CheckedIdentities& checked) {
  for (int slot = 1; slot <= session.textureCount; ++slot) {
    checked[static_cast<std::size_t>(slot) - 1] = session.workFiles[slot].Identity();
  }
}

// The steps both saves begin with: a source, a listed table, every work file open, and the
// work files holding the source's polygons, known so or checked against the source read
// through its name. Save writes through that name, so it must lead to the open source; Save as
// needs it only for the check. Each refusal has shown its message when this returns false.
bool ReadyToSave(BrushSession& session, Console& console, SaveTarget target,
                 CheckedIdentities& checked) {
  if (NoSourceOpen(session)) {
    ShowRefusal(console, layout::kFirstMessageRow, "File is not open, nothing to save.");
    return false;
  }
  if (session.textureCount < 1) {
    ShowRefusal(console, layout::kFirstMessageRow, "No data, split the textures first.");
    return false;
  }
  if (target == SaveTarget::kSource && !SourceNameLeadsToOpenFile(session)) {
    RefuseInaccessibleSource(console);
    return false;
  }
  if (!OpenWorkFiles(session)) {
    ReportMissingWorkFiles(console);
    return false;
  }
  NoteCheckedIdentities(session, checked);
  if (KnownToHoldSourcePolygons(session)) return true;
  if (!ReopenSource(session)) {
    CloseWorkFiles(session);
    RefuseInaccessibleSource(console);
    return false;
  }
  if (!WorkFilesHoldSourcePolygons(session)) {
    RefuseWorkFilesOfAnotherSource(session, console);
    return false;
  }
  return true;
}

/// Bytes of all the work files a save copies, for its progress.
std::size_t WorkFileBytes(const BrushSession& session) {
  std::size_t total = 0;
  for (int slot = 1; slot <= session.textureCount; ++slot)
    total += session.workFiles[slot].SizeAtOpen();
  return total;
}

/// How a save's copy ended.
enum class Stored { kInPlace, kWorkFilesChanged, kNotCommitted };

// Writes the recomposed list into `target`, a replacement under way, with its progress shown,
// closing each work file once copied, and puts it in place, only where every work file gave
// exactly what was checked. kNotCommitted where the host refuses that last step (another
// program holds the target, say): the new file is gone and the target as it was. With the
// work files changed the replacement is still under way, for the caller to drop.
Stored StoreWorkFiles(BrushSession& session, Console& console, LineFile& target,
                      const CheckedIdentities& checked) {
  WorkProgress progress(console, WorkFileBytes(session));
  const auto report = [&progress](std::size_t doneBytes) { progress.Check(doneBytes); };
  const auto count = static_cast<std::size_t>(session.textureCount);
  const bool asChecked = WriteCheckedRecomposedList(session.workFiles.all().first(count),
                                                    std::span(checked).first(count),
                                                    session.writtenWorkFiles, target, report);
  if (asChecked) target.CommitReplacement(Use::kTolerant);
  progress.Finish();
  if (!asChecked) return Stored::kWorkFilesChanged;
  return target.TakeResult() == result::kOk ? Stored::kInPlace : Stored::kNotCommitted;
}

// Work files that another program changed after their check: what was written goes, and
// the refusal is the check's.
void RefuseChangedWorkFiles(BrushSession& session, Console& console) {
  ClearMessageArea(console);
  RefuseWorkFilesOfAnotherSource(session, console);
}

void RefuseSaveAsTarget(BrushSession& session, Console& console) {
  ShowRefusal(console, layout::kSecondMessageRow, "Error: file can not be created.");
  CloseWorkFiles(session);
}

// Creates the typed target and copies into it. A target that cannot be created is a
// refusal: the work files are closed again and nothing is written. The list goes to a new
// file that takes the target's name only once complete, a target with other hard links
// too: its other names keep the old list rather than risk a cut one.
void WriteSaveAsTarget(BrushSession& session, const Line& targetName, Console& console,
                       const CheckedIdentities& checked) {
  session.saveAsFile.Bind(targetName);
  console.MoveCursor(1, layout::kSecondMessageRow);
  session.saveAsFile.OpenForReplacing(Use::kTolerant);
  if (session.saveAsFile.TakeResult() != result::kOk) {
    RefuseSaveAsTarget(session, console);
    return;
  }
  console.SetForeground(colour::kLightGreen);
  console.Write("File is open, storing...");
  console.Pause(500);
  switch (StoreWorkFiles(session, console, session.saveAsFile, checked)) {
    case Stored::kInPlace:
      break;
    case Stored::kWorkFilesChanged:
      session.saveAsFile.Close();  // the new file goes, the target stays as it was
      RefuseChangedWorkFiles(session, console);
      return;
    case Stored::kNotCommitted:
      ClearMessageArea(console);
      RefuseSaveAsTarget(session, console);
      return;
  }
  session.saveAsFile.Close();
  console.Write("done.");
  console.Pause(500);
}

// Where no new file can stand beside the source, or the source cannot be replaced, the
// save refuses, naming the obstacle: before anything is written where it is found then,
// else once the host refuses the replace itself.
void RefuseStoringBesideSource(const LineFile& source, Console& console) {
  console.SetForeground(colour::kLightRed);
  WriteMessageLine(console, layout::kFirstMessageRow,
                   MessageLine("QORVEL cannot store beside the source: ")
                       .AppendReason(source.FailureReason())
                       .Append("."));
  console.MoveCursor(1, layout::kSecondMessageRow);
  console.Write("The source is unchanged. Use Save as to store it elsewhere.");
  console.Pause(3000);
}

// Drops the list written beside the source, which is then open for reading again as it was
// before the save, where its name still leads to it (`source`, noted before the save).
void DropSourceReplacement(BrushSession& session, const hostfile::Identity& source) {
  session.sourceFile.Close(Use::kTolerant);
  session.sourceFile.TakeResult();
  ReopenSource(session, source);
}

// The list goes to a new file that takes the source's place only once it is complete, so a
// failure on the way leaves the source as it was. The file stays open for writing afterwards.
// False where nothing took the source's place.
bool StoreOverSource(BrushSession& session, Console& console, const CheckedIdentities& checked) {
  const hostfile::Identity source = session.sourceFile.Identity();
  session.sourceFile.OpenForReplacing(Use::kTolerant);
  if (session.sourceFile.TakeResult() != result::kOk) {
    RefuseStoringBesideSource(session.sourceFile, console);
    CloseWorkFiles(session);
    return false;
  }
  console.SetForeground(colour::kLightGreen);
  WriteLines(console, layout::kFirstMessageRow, {"QORVEL is storing data.", "Working... "});
  switch (StoreWorkFiles(session, console, session.sourceFile, checked)) {
    case Stored::kInPlace:
      break;
    case Stored::kWorkFilesChanged:
      DropSourceReplacement(session, source);
      RefuseChangedWorkFiles(session, console);
      return false;
    case Stored::kNotCommitted:
      ClearMessageArea(console);
      RefuseStoringBesideSource(session.sourceFile, console);
      CloseWorkFiles(session);
      return false;
  }
  console.Write("done.");
  // The old source, held until now, goes while "done." is read: freeing its blocks takes
  // time that is better spent in the pause, so "done." is shown first and the freeing counts
  // towards the pause.
  console.Present();
  session.sourceFile.ReleaseReplacedFile();
  console.PauseSincePresent(500);
  console.MoveCursor(1, layout::kNoticeRow);
  console.SetForeground(colour::kYellow);
  console.Write("Recomposed original file is still open, close it before exit.");
  return true;
}

// A source stored from work files that hold its polygons holds the same polygons, grouped
// anew: a Split of it would write the same work files.
void NoteStoredSource(BrushSession& session) {
  session.splitSource = session.sourceFile.Identity();
}

}  // namespace

void SaveOverSource(BrushSession& session, Console& console) {
  CheckedIdentities checked;
  if (ReadyToSave(session, console, SaveTarget::kSource, checked) &&
      StoreOverSource(session, console, checked)) {
    NoteStoredSource(session);
  }
  ClearMessageArea(console);
}

void SaveAs(BrushSession& session, Line& typedName, Console& console) {
  CheckedIdentities checked;
  if (ReadyToSave(session, console, SaveTarget::kOtherFile, checked)) {
    console.SetForeground(colour::kWhite);
    console.MoveCursor(1, layout::kFirstMessageRow);
    console.Write("File name (NOTE: file will be overwritten if exist): ");
    console.SetForeground(colour::kYellow);
    typedName = console.GetTypedLine();
    ClearMessageArea(console);
    if (typedName.empty()) {
      // The work files stay open until their slots are bound again.
      ShowRefusal(console, layout::kSecondMessageRow, "Error: file name is empty.");
    } else {
      WriteSaveAsTarget(session, typedName, console, checked);
    }
  }
  ClearMessageArea(console);
}

}  // namespace qorvel
