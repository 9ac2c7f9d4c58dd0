#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "brush/brush_loops.hpp"
#include "brush/commands.hpp"
#include "brush/messages.hpp"
#include "brush/polygon_list.hpp"
#include "brush/progress.hpp"
#include "platform/file_names.hpp"
#include "platform/palette.hpp"
#include "shell/main_screen.hpp"

namespace qorvel {

namespace {

// Every work file must be a file of its own in the current directory: a name with a
// directory part, a device, or a link already standing under the name would write elsewhere, and
// two names the file system takes for one would meet at the second creation. Checked before any
// file is created.
bool WorkFileNamesUsable(const ToolState& state, Console& console) {
  for (int slot = 1; slot <= state.textureCount; ++slot) {
    const Line workFileName = WorkFileName(state.textureNames[slot]);
    if (!IsPlainFileName(workFileName.view())) {
      ShowRefusal(console, 20, "Texture name can not be used as a file name, splitting halted.");
      return false;
    }
    if (IsLinkedElsewhere(workFileName.view())) {
      ShowRefusal(console, 20, "Texture file is a link to another place, splitting halted.");
      return false;
    }
  }
  for (int first = 1; first <= state.textureCount; ++first) {
    const Line firstName = WorkFileName(state.textureNames[first]);
    for (int second = first + 1; second <= state.textureCount; ++second) {
      if (FileNamesCollide(firstName.view(), WorkFileName(state.textureNames[second]).view())) {
        ShowRefusal(console, 20, "Two texture names give one file name, splitting halted.");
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

// Reads up to the end-of-list line, or to the end of the file when none comes; a polygon
// whose end line never came goes to no work file.
void DistributePolygons(ToolState& state, WorkProgress& progress) {
  const auto report = [&progress](std::size_t doneBytes) { progress.Check(doneBytes); };
  state.polyListEnded = SplitPolygons(state.sourceFile, state.textureNames.all(),
                                      state.workFiles.all().first(state.textureCount),
                                      state.polygon, state.lineText, report);
}

}  // namespace

void SplitTextures(ToolState& state, Console& console) {
  console.MoveCursor(1, 20);
  if (state.textureCount < 1) {
    ShowRefusal(console, 20,
                "No textures to splt: file is not open, incorrect T3D format or empty.");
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
    RecordWrittenWorkFiles(state.workFiles.all().first(state.textureCount), state.writtenWorkFiles);
    progress.Finish();
    console.Write(" done.");
    console.Pause(500);
  }
  ClearMessageArea(console);
}

}  // namespace qorvel
