#include "brush/brush_loops.hpp"
#include "brush/commands.hpp"
#include "brush/polygon_list.hpp"
#include "brush/progress.hpp"
#include "platform/palette.hpp"
#include "shell/main_screen.hpp"

namespace qorvel {

namespace {

// Shows each new name on the row of the slot it takes; once the table is full, on the row
// below the list.
void ReadTextureNames(ToolState& state, Console& console) {
  const auto entered = [&console](int place, std::string_view name) {
    console.MoveCursor(layout::kTextureColumn, layout::TextureRow(place));
    console.Write(name);
  };
  // The screen catches up now and then while the lines stream by.
  const auto report = [&console](std::size_t) { console.Refresh(); };
  state.textureCount = static_cast<int16_t>(
      ListTextureNames(state.sourceFile, state.textureNames.all(), entered, report));
}

}  // namespace

void ListTextures(ToolState& state, Console& console) {
  if (NoSourceOpen(state)) {
    ShowRefusal(console, layout::kFirstMessageRow, "File is not open, nothing to list.");
  } else {
    state.textureCount = 0;
    state.sourceFile.OpenForReading();
    console.SetForeground(colour::kGreen);
    // Headers after the end-of-list line count too: reading goes on to the end of the file.
    ReadTextureNames(state, console);
    console.MoveCursor(layout::kTotalColumn, layout::kTotalRow);
    console.SetForeground(colour::kWhite);
    console.WriteNumber(state.textureCount);
  }
  ClearMessageArea(console);
}

}  // namespace qorvel
