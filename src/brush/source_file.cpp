#include "brush/commands.hpp"
#include "platform/palette.hpp"
#include "platform/work_file_hold.hpp"
#include "shell/main_screen.hpp"

namespace qorvel {

namespace {

using colour::kBlack;
using colour::kLightGreen;
using colour::kLightRed;
using colour::kWhite;
using colour::kYellow;

void AskForSourceName(ToolState& state, Console& console) {
  console.SetForeground(kWhite);
  WriteLines(console, layout::kFirstMessageRow,
             {"Absolute (x:\\dir\\file.ext) or relative (.\\dir\\file.ext) path.",
              "Wildcards (? or *) are NOT allowed.", "File name: "});
  console.SetForeground(kYellow);
  state.nameInput.Clear();
  state.nameInput = console.GetTypedLine();
}

void OpenSourceFile(ToolState& state, Console& console, const HostName& name) {
  state.sourceFile.Bind(name);
  ClearMessageArea(console);
  console.MoveCursor(1, layout::kSecondMessageRow);
  state.sourceFile.OpenForReading(Use::kTolerant);
  if (state.sourceFile.TakeResult() != result::kOk) {
    state.sourceName = kNoSourceName;
    ShowRefusal(console, layout::kSecondMessageRow, "Error: file does not exist or inacessible.");
    return;
  }
  state.sourceName = name.shown();
  console.SetForeground(kLightGreen);
  console.Write("File is open.");
  console.Pause(500);
}

// Empties the texture table and takes its names, the total and Save's notice off the screen;
// the redraw paints only the listed rows, so these blanks are what clears the old names.
void ResetTextureTable(ToolState& state, Console& console) {
  console.SetForeground(kWhite);
  console.MoveCursor(layout::kTotalColumn, layout::kTotalRow);
  console.Write("0");
  state.textureCount = 0;
  for (int slot = 1; slot <= kMaxTextures; ++slot) {
    state.textureNames[slot].Clear();
    console.MoveCursor(layout::kTextureColumn, layout::TextureRow(slot));
    WriteBlanks(console, layout::kTextureFieldWidth);
  }
  console.MoveCursor(1, layout::kNoticeRow);
  console.SetForeground(kBlack);
  WriteBlanks(console, layout::kNoticeWidth);
}

}  // namespace

void OpenSource(ToolState& state, Console& console) {
  console.SetForeground(kLightRed);
  console.MoveCursor(1, layout::kFirstMessageRow);
  if (!NoSourceOpen(state)) {
    console.Write("File is already open, close it before opening another.");
    console.Pause(1000);
    ClearMessageArea(console);
    return;
  }
  AskForSourceName(state, console);
  OpenNamedSource(state, console, HostName::FromCp866(state.nameInput.view()));
}

void OpenNamedSource(ToolState& state, Console& console, const HostName& name) {
  if (name.shown().empty()) {
    ClearMessageArea(console);
    ShowRefusal(console, layout::kSecondMessageRow, "Error: file name is empty.");
  } else {
    OpenSourceFile(state, console, name);
  }
  ClearMessageArea(console);
}

void CloseSource(ToolState& state, Console& console) {
  console.SetForeground(kLightRed);
  console.SetBackground(kBlack);
  console.MoveCursor(1, layout::kFirstMessageRow);
  if (NoSourceOpen(state)) {
    console.Write("File is not open, nothing to close.");
    console.Pause(1000);
  } else {
    // A failed close releases the file all the same; a later Close then only resets the
    // tool, since closing a released file would fail again and the source never go.
    if (state.sourceFile.IsOpen()) state.sourceFile.Close(Use::kTolerant);
    if (state.sourceFile.TakeResult() != result::kOk) {
      console.Write("Error closing file.");
      console.Pause(1000);
    } else {
      console.SetForeground(kLightGreen);
      console.Write("File is closed.");
      ResetTextureTable(state, console);
      state.sourceName = kNoSourceName;
      ReleaseWorkFileHolds();  // the work files of this source are free for others now
      console.Pause(500);
    }
  }
  ClearMessageArea(console);
}

}  // namespace qorvel
