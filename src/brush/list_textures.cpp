#include "brush/commands.hpp"
#include "brush/polygon_list.hpp"
#include "brush/progress.hpp"
#include "platform/palette.hpp"
#include "shell/main_screen.hpp"

namespace qorvel {

namespace {

// Sets isNewTexture: false when workText equals any of the eight slots, the empty ones
// included, so an empty name is never listed while the table has room.
void TestForNewTexture(ToolState& state) {
  state.isNewTexture = true;
  for (int slot = 1; slot <= kMaxTextures; ++slot) {
    if (state.textureNames[slot] == state.workText) {
      state.isNewTexture = false;
      return;
    }
  }
}

// Shows the new name on the row of the slot it takes; once the table is full, the row below
// the list, and the name replaces the one in the last slot.
void AddTexture(ToolState& state, Console& console) {
  console.MoveCursor(33, state.textureCount + 7);
  console.Write(state.workText);
  if (state.textureCount < kMaxTextures) ++state.textureCount;
  state.textureNames[state.textureCount] = state.workText;
}

void ReadTextureNames(ToolState& state, Console& console) {
  ProgressRefresh progress(console);
  while (!state.sourceFile.AtEnd()) {
    state.sourceFile.ReadLine(state.lineText);
    progress.LineDone();
    if (ClassifyPolygonLine(state.lineText) != PolygonLineClass::PolygonHeader) continue;
    state.workText = ExtractTextureName(state.lineText);
    TestForNewTexture(state);
    if (state.isNewTexture) AddTexture(state, console);
  }
}

}  // namespace

void ListTextures(ToolState& state, Console& console) {
  if (NoSourceOpen(state)) {
    ShowRefusal(console, 20, "File is not open, nothing to list.");
  } else {
    state.textureCount = 0;
    state.sourceFile.OpenForReading();
    for (int slot = 1; slot <= kMaxTextures; ++slot) state.textureNames[slot].Clear();
    console.SetForeground(colour::kGreen);
    // Headers after the end-of-list line count too: reading goes on to the end of the file.
    ReadTextureNames(state, console);
    console.MoveCursor(37, 16);
    console.SetForeground(colour::kWhite);
    console.WriteNumber(state.textureCount);
  }
  ClearMessageArea(console);
}

}  // namespace qorvel
