#include "brush/brush_loops.hpp"
#include "brush/commands/commands.hpp"
#include "brush/commands/progress.hpp"
#include "brush/polygon_list.hpp"
#include "platform/console/palette.hpp"
#include "platform/work_file_hold.hpp"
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
    session.workText = WorkFileName(session.textureNames[slot]);
    if (!OpenWorkFile(session.workFiles[slot], session.workText)) allOpened = false;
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

// In the run that split this source, with the source and the work files as that Split left
// them (or a Save over the source since, which wrote the same polygons), the work files are
// known to hold the source's polygons.
bool KnownToHoldSourcePolygons(const BrushSession& session) {
  return session.splitSource.Known() &&
         hostfile::IdentityOfName(session.sourceFile.hostName()) == session.splitSource &&
         AllWrittenThisRun(session.workFiles.all().first(session.textureCount),
                           session.writtenWorkFiles);
}

// The check starts as a Split does, with no polygon carried over.
void ForgetHeldPolygon(PolygonBuffer& polygon) {
  polygon.slot = 0;
  polygon.lineCount = 0;
  polygon.size = 0;
  polygon.lastLine = 0;
}

// Reads the source from its first line, as Split does, beside the open work files. A source
// that cannot be read shows nothing the work files could be checked against.
bool WorkFilesHoldSourcePolygons(BrushSession& session) {
  if (KnownToHoldSourcePolygons(session)) return true;
  session.sourceFile.OpenForReading(Use::kTolerant);
  if (session.sourceFile.TakeResult() != result::kOk) return false;
  ForgetHeldPolygon(session.polygon);
  const auto ignore = [](std::size_t) {};
  return WorkFilesMatchSource(session.sourceFile, session.textureNames.all(),
                              session.workFiles.all().first(session.textureCount), session.polygon,
                              ignore);
}

// The steps both saves begin with: a source, a listed table, every work file open, and the
// work files holding the source's polygons. Each refusal has shown its message when this
// returns false.
bool ReadyToSave(BrushSession& session, Console& console) {
  if (NoSourceOpen(session)) {
    ShowRefusal(console, layout::kFirstMessageRow, "File is not open, nothing to save.");
    return false;
  }
  if (session.textureCount < 1) {
    ShowRefusal(console, layout::kFirstMessageRow, "No data, split the textures first.");
    return false;
  }
  if (!OpenWorkFiles(session)) {
    ReportMissingWorkFiles(console);
    return false;
  }
  if (!WorkFilesHoldSourcePolygons(session)) {
    ShowRefusal(console, layout::kFirstMessageRow,
                "The work files do not hold this source's polygons; split it again.");
    CloseWorkFiles(session);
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

// Writes the recomposed list into `target`, a replacement under way, with its progress shown,
// closing each work file once copied, and puts it in place. False when the host refuses that
// last step (another program holds the target, say): the new file is gone and the target
// as it was.
bool StoreWorkFiles(BrushSession& session, Console& console, LineFile& target) {
  WorkProgress progress(console, WorkFileBytes(session));
  const auto report = [&progress](std::size_t doneBytes) { progress.Check(doneBytes); };
  WriteRecomposedList(session.workFiles.all().first(session.textureCount), session.writtenWorkFiles,
                      target, report);
  target.CommitReplacement(Use::kTolerant);
  progress.Finish();
  return target.TakeResult() == result::kOk;
}

void RefuseSaveAsTarget(BrushSession& session, Console& console) {
  ShowRefusal(console, layout::kSecondMessageRow, "Error: file can not be created.");
  CloseWorkFiles(session);
}

// Creates the typed target and copies into it. A target that cannot be created is a
// refusal: the work files are closed again and nothing is written. The list goes to a new
// file that takes the target's name only once complete, a target with other hard links
// too: its other names keep the old list rather than risk a cut one.
void WriteSaveAsTarget(BrushSession& session, const Line& targetName, Console& console) {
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
  if (!StoreWorkFiles(session, console, session.saveAsFile)) {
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

// The list goes to a new file that takes the source's place only once it is complete, so a
// failure on the way leaves the source as it was. The file stays open for writing afterwards.
void StoreOverSource(BrushSession& session, Console& console) {
  session.sourceFile.OpenForReplacing(Use::kTolerant);
  if (session.sourceFile.TakeResult() != result::kOk) {
    RefuseStoringBesideSource(session.sourceFile, console);
    CloseWorkFiles(session);
    return;
  }
  console.SetForeground(colour::kLightGreen);
  WriteLines(console, layout::kFirstMessageRow, {"QORVEL is storing data.", "Working... "});
  if (!StoreWorkFiles(session, console, session.sourceFile)) {
    ClearMessageArea(console);
    RefuseStoringBesideSource(session.sourceFile, console);
    CloseWorkFiles(session);
    return;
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
}

// A source stored from work files that hold its polygons holds the same polygons, grouped
// anew: a Split of it would write the same work files.
void NoteStoredSource(BrushSession& session) {
  if (session.sourceFile.IsOpenForWriting()) session.splitSource = session.sourceFile.Identity();
}

}  // namespace

void SaveOverSource(BrushSession& session, Console& console) {
  if (ReadyToSave(session, console)) {
    StoreOverSource(session, console);
    NoteStoredSource(session);
  }
  ClearMessageArea(console);
}

void SaveAs(BrushSession& session, Line& typedName, Console& console) {
  if (ReadyToSave(session, console)) {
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
      WriteSaveAsTarget(session, typedName, console);
    }
  }
  ClearMessageArea(console);
}

}  // namespace qorvel
