#include "brush/brush_loops.hpp"
#include "brush/polygon_list.hpp"
#include "platform/console/palette.hpp"
#include "shell/commands/commands.hpp"
#include "shell/commands/progress.hpp"
#include "shell/screen/main_screen.hpp"

namespace qorvel {

namespace {

// Shows each new name on the row of the slot it takes; once the table is full, on the row
// below the list. A name is cut at column 79, where its field ends; the table keeps it whole.
void ReadTextureNames(BrushSession& session, Console& console) {
  const auto entered = [&console](int place, std::string_view name) {
    console.MoveCursor(layout::kTextureColumn, layout::TextureRow(place));
    WriteInField(console, name, layout::kTextureFieldWidth);
  };
  // The screen catches up now and then while the lines stream by.
  const auto report = [&console](std::size_t) { console.Refresh(); };
  session.textureCount = static_cast<int16_t>(
      ListTextureNames(session.sourceFile, session.textureNames.all(), entered, report));
}

}  // namespace

void ListTextures(BrushSession& session, Console& console) {
  if (NoSourceOpen(session)) {
    ShowRefusal(console, layout::kFirstMessageRow, "File is not open, nothing to list.");
  } else if (!ReopenSource(session)) {
    RefuseInaccessibleSource(console);
  } else {
    session.textureCount = 0;
    console.SetForeground(colour::kGreen);
    // Headers after the end-of-list line count too: reading goes on to the end of the file.
    ReadTextureNames(session, console);
    console.MoveCursor(layout::kTotalColumn, layout::kTotalRow);
    console.SetForeground(colour::kWhite);
    console.WriteNumber(session.textureCount);
  }
  ClearMessageArea(console);
}

}  // namespace qorvel
