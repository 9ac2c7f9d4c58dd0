#include "brush/commands.hpp"
#include "brush/polygon_list.hpp"
#include "brush/progress.hpp"
#include "platform/file_names.hpp"
#include "platform/palette.hpp"
#include "shell/main_screen.hpp"

namespace qorvel {

namespace {

void Refuse(Console& console, std::string_view message) {
  console.SetForeground(colour::kLightRed);
  console.Write(message);
  console.Pause(1000);
}

// Every work file must be a file of its own in the current directory: a name with a
// directory part, a device, or a link already standing under the name would write elsewhere, and
// two names the file system takes for one would meet at the second creation. Checked before any
// file is created.
bool WorkFileNamesUsable(const ToolState& state, Console& console) {
  for (int slot = 1; slot <= state.textureCount; ++slot) {
    const Line workFileName = WorkFileName(state.textureNames[slot]);
    if (!IsPlainFileName(workFileName.view())) {
      Refuse(console, "Texture name can not be used as a file name, splitting halted.");
      return false;
    }
    if (IsLinkedElsewhere(workFileName.view())) {
      Refuse(console, "Texture file is a link to another place, splitting halted.");
      return false;
    }
  }
  for (int first = 1; first <= state.textureCount; ++first) {
    const Line firstName = WorkFileName(state.textureNames[first]);
    for (int second = first + 1; second <= state.textureCount; ++second) {
      if (FileNamesCollide(firstName.view(), WorkFileName(state.textureNames[second]).view())) {
        Refuse(console, "Two texture names give one file name, splitting halted.");
        return false;
      }
    }
  }
  return true;
}

void CreateWorkFiles(ToolState& state) {
  for (int slot = 1; slot <= state.textureCount; ++slot) {
    state.workText = WorkFileName(state.textureNames[slot]);
    state.workFiles[slot].Bind(state.workText);
    state.workFiles[slot].OpenForWriting();
  }
}

// The last slot equal to the name counts; with none equal the polygon keeps the slot of the
// one before it.
void StartPolygon(ToolState& state, const Line& header) {
  state.workText = ExtractTextureName(header);
  for (int slot = 1; slot <= kMaxTextures; ++slot) {
    if (state.textureNames[slot] == state.workText) state.polygonSlot = static_cast<int16_t>(slot);
  }
  if (&header != &state.polygonLines[1]) state.polygonLines[1] = header;
  state.polygonLineCount = 1;
}

// Lines beyond the buffer's last slot replace the line held there. A line read straight
// into its slot is not copied.
void HoldPolygonLine(ToolState& state, const Line& line) {
  if (state.polygonLineCount < kMaxPolygonLines) ++state.polygonLineCount;
  Line& slot = state.polygonLines[state.polygonLineCount];
  if (&slot != &line) slot = line;
}

// The end line is held like a body line: with the buffer full it replaces the last body
// line in slot 1005, so the polygon is still written closed by its end line. The buffer is
// not emptied; only the next header starts it again.
void EndPolygon(ToolState& state, const Line& line) {
  HoldPolygonLine(state, line);
  if (state.polygonSlot < 1 || state.polygonSlot > state.textureCount) return;
  LineFile& workFile = state.workFiles[state.polygonSlot];
  for (int line = 1; line <= state.polygonLineCount; ++line) {
    workFile.WriteLine(state.polygonLines[line]);
  }
}

// Reads up to the end-of-list line, or to the end of the file when none comes; a polygon
// whose end line never came goes to no work file.
void DistributePolygons(ToolState& state, WorkProgress& progress) {
  state.polyListEnded = false;
  const Line* lastRead = &state.lineText;
  while (!state.polyListEnded && !state.sourceFile.AtEnd()) {
    // Each line is read straight into the slot a body or end line takes next, so most lines
    // are never copied; with the buffer full, into lineText, as slot 1005 must stay.
    const int next = state.polygonLineCount + 1;
    Line& line = next <= kMaxPolygonLines ? state.polygonLines[next] : state.lineText;
    state.sourceFile.ReadLine(line);
    lastRead = &line;
    progress.LineDone([&state] { return state.sourceFile.BytesRead(); });
    switch (ClassifyPolygonLine(line)) {
      case PolygonLineClass::PolygonHeader:
        StartPolygon(state, line);
        break;
      case PolygonLineClass::PolygonBody:
        HoldPolygonLine(state, line);
        break;
      case PolygonLineClass::PolygonEnd:
        EndPolygon(state, line);
        break;
      case PolygonLineClass::ListEnd:
        state.polyListEnded = true;
        break;
      case PolygonLineClass::OtherLine:
        break;
    }
  }
  if (lastRead != &state.lineText) state.lineText = *lastRead;
}

}  // namespace

void SplitTextures(ToolState& state, Console& console) {
  console.MoveCursor(1, 20);
  if (state.textureCount < 1) {
    Refuse(console, "No textures to splt: file is not open, incorrect T3D format or empty.");
  } else if (WorkFileNamesUsable(state, console)) {
    console.SetForeground(colour::kLightGreen);
    console.Write("QORVEL is assigning output files.");
    console.Pause(500);
    CreateWorkFiles(state);
    console.MoveCursor(1, 21);
    console.Write("Working...");
    console.Pause(500);
    state.sourceFile.OpenForReading();
    WorkProgress progress(console, state.sourceFile.SizeAtOpen());
    DistributePolygons(state, progress);
    for (int slot = 1; slot <= state.textureCount; ++slot) state.workFiles[slot].Close();
    progress.Finish();
    console.Write(" done.");
    console.Pause(500);
  }
  ClearMessageArea(console);
}

}  // namespace qorvel
