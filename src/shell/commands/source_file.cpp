#include "platform/console/palette.hpp"
#include "platform/work_file_hold.hpp"
#include "shell/commands/commands.hpp"
#include "shell/screen/main_screen.hpp"

namespace qorvel {

namespace {

using colour::kBlack;
using colour::kLightGreen;
using colour::kLightRed;
using colour::kWhite;
using colour::kYellow;

void AskForSourceName(Line& typedName, Console& console) {
  console.SetForeground(kWhite);
  WriteLines(console, layout::kFirstMessageRow,
             {"Absolute (x:\\dir\\file.ext) or relative (.\\dir\\file.ext) path.",
              "Wildcards (? or *) are NOT allowed.", "File name: "});
  console.SetForeground(kYellow);
  typedName.Clear();
  typedName = console.GetTypedLine();
}

void OpenSourceFile(BrushSession& session, Console& console, const HostName& name) {
  session.sourceFile.Bind(name);
  ClearMessageArea(console);
  console.MoveCursor(1, layout::kSecondMessageRow);
  session.sourceFile.OpenForReading(Use::kTolerant);
  if (session.sourceFile.TakeResult() != result::kOk) {
    session.sourceName = kNoSourceName;
    RefuseInaccessibleSource(console);
    return;
  }
  session.sourceName = name.shown();
  console.SetForeground(kLightGreen);
  console.Write("File is open.");
  console.Pause(500);
}

// Empties the texture table and takes its names, the total and Save's notice off the screen;
// the redraw paints only the listed rows, so these blanks are what clears the old names.
void ResetTextureTable(BrushSession& session, Console& console) {
  console.SetForeground(kWhite);
  console.MoveCursor(layout::kTotalColumn, layout::kTotalRow);
  console.Write("0");
  session.textureCount = 0;
  for (int slot = 1; slot <= kMaxTextures; ++slot) {
    session.textureNames[slot].Clear();
    console.MoveCursor(layout::kTextureColumn, layout::TextureRow(slot));
    WriteBlanks(console, layout::kTextureFieldWidth);
  }
  console.MoveCursor(1, layout::kNoticeRow);
  console.SetForeground(kBlack);
  WriteBlanks(console, layout::kNoticeWidth);
}

}  // namespace

void RefuseInaccessibleSource(Console& console) {
  ShowRefusal(console, layout::kSecondMessageRow, "Error: file does not exist or inacessible.");
}

void OpenSource(BrushSession& session, Line& typedName, Console& console) {
  console.SetForeground(kLightRed);
  console.MoveCursor(1, layout::kFirstMessageRow);
  if (!NoSourceOpen(session)) {
    console.Write("File is already open, close it before opening another.");
    console.Pause(1000);
    ClearMessageArea(console);
    return;
  }
  AskForSourceName(typedName, console);
  OpenNamedSource(session, console, HostName::FromCp866(typedName.view()));
}

void OpenNamedSource(BrushSession& session, Console& console, const HostName& name) {
  if (name.shown().empty()) {
    ClearMessageArea(console);
    ShowRefusal(console, layout::kSecondMessageRow, "Error: file name is empty.");
  } else {
    OpenSourceFile(session, console, name);
  }
  ClearMessageArea(console);
}

void CloseSource(BrushSession& session, Console& console) {
  console.SetForeground(kLightRed);
  console.SetBackground(kBlack);
  console.MoveCursor(1, layout::kFirstMessageRow);
  if (NoSourceOpen(session)) {
    console.Write("File is not open, nothing to close.");
    console.Pause(1000);
  } else {
    // A failed close releases the file all the same; a later Close then only resets the
    // tool, since closing a released file would fail again and the source never go.
    if (session.sourceFile.IsOpen()) session.sourceFile.Close(Use::kTolerant);
    if (session.sourceFile.TakeResult() != result::kOk) {
      console.Write("Error closing file.");
      console.Pause(1000);
    } else {
      console.SetForeground(kLightGreen);
      console.Write("File is closed.");
      ResetTextureTable(session, console);
      session.sourceName = kNoSourceName;
      ReleaseWorkFileHolds();  // the work files of this source are free for others now
      console.Pause(500);
    }
  }
  ClearMessageArea(console);
}

}  // namespace qorvel
