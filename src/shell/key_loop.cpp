/*
 * Turns key presses into menu commands, highlight moves and texture moves. The loop reads one key,
 * acts on it and redraws the screen, with the menu state deciding what the key means: outside
 * ordering mode Enter runs the highlighted command, and inside it Enter only leaves the mode.
 * Ordering mode starts in BeginOrdering, reached through the command table, and ends here. The
 * loop has no exit of its own: Esc and the Exit entry both reach ShutDown, whose exception unwinds
 * it.
 */
#include "shell/key_loop.hpp"

#include <iterator>

#include "platform/console/palette.hpp"
#include "platform/runtime_error.hpp"
#include "shell/commands/commands.hpp"
#include "shell/screen/main_screen.hpp"
#include "version.hpp"

namespace qorvel {

namespace {

using MenuCommand = void (*)(ToolState&, Console&);

/// A menu entry and the command Enter runs on it.
struct EntryCommand {
  MenuItem item;
  // A plain function pointer, so the lambdas in the table can capture nothing and work only on the
  // state and console passed in.
  MenuCommand run;
};

/// The command of each menu entry, in the menu's order.
constexpr EntryCommand kMenuCommands[] = {
    {MenuItem::kOpenFile,
     [](ToolState& state, Console& console) { OpenSource(state.brush, state.nameInput, console); }},
    {MenuItem::kClose,
     [](ToolState& state, Console& console) { CloseSource(state.brush, console); }},
    {MenuItem::kSave,
     [](ToolState& state, Console& console) { SaveOverSource(state.brush, console); }},
    {MenuItem::kSaveAs,
     [](ToolState& state, Console& console) { SaveAs(state.brush, state.nameInput, console); }},
    {MenuItem::kList,
     [](ToolState& state, Console& console) { ListTextures(state.brush, console); }},
    {MenuItem::kSplit,
     [](ToolState& state, Console& console) { SplitTextures(state.brush, console); }},
    {MenuItem::kChangeOrder,
     [](ToolState& state, Console& console) { BeginOrdering(state.brush, state.menu, console); }},
    {MenuItem::kDelete, [](ToolState&, Console& console) { DeleteWorkFiles(console); }},
    {MenuItem::kExit, ShutDown},
};

/// True when command i is the one for the menu's entry i + 1, every entry having one.
constexpr bool CommandsFollowTheMenu() {
  if (std::size(kMenuCommands) != std::size(kMenu)) return false;
  for (std::size_t i = 0; i < std::size(kMenu); ++i) {
    if (kMenuCommands[i].item != kMenu[i].item) return false;
  }
  return true;
}
// KeyLoop finds a command by its position alone, so a menu entry added or moved without its
// command would run the wrong one; here it stops the build instead.
static_assert(CommandsFollowTheMenu());

// Blanks exactly as many columns as BeginOrdering's prompt took. The texture highlight stays where
// it is, and BeginOrdering brings it back into range next time.
void EndOrderingMode(MenuState& menu, Console& console) {
  menu.orderingMode = false;
  console.SetForeground(colour::kBlack);
  console.SetBackground(colour::kBlack);
  console.MoveCursor(1, layout::kFirstMessageRow);
  WriteBlanks(console, static_cast<int>(kOrderingLine.size()));
}

// Wraps at both ends, which keeps the highlight within 1 to kMenuEntries, as the command table's
// index needs.
void MoveMenuHighlight(MenuState& menu, uint8_t code) {
  if (code == keys::kUp) {
    menu.selectedCommand = menu.selectedCommand > 1 ? menu.selectedCommand - 1 : kMenuEntries;
  } else if (code == keys::kDown) {
    menu.selectedCommand = menu.selectedCommand < kMenuEntries ? menu.selectedCommand + 1 : 1;
  }
}

// Relies on a count of at least 1, which BeginOrdering ensures. With 3 textures, Up from row 1
// goes to 3 and Down from row 3 goes to 1.
void MoveTextureHighlight(MenuState& menu, int textureCount, uint8_t code) {
  if (code == keys::kUp) {
    menu.selectedTexture =
        menu.selectedTexture > 1 ? menu.selectedTexture - 1 : static_cast<uint8_t>(textureCount);
  } else if (code == keys::kDown) {
    menu.selectedTexture = menu.selectedTexture < textureCount ? menu.selectedTexture + 1 : 1;
  }
}

/// The second code of a two-part key: it moves the menu highlight or, in ordering mode, the
/// texture highlight and the texture.
void HandleTwoPartKey(ToolState& state, uint8_t keyCode) {
  MenuState& menu = state.menu;
  if (!menu.orderingMode) {
    MoveMenuHighlight(menu, keyCode);
  } else {
    MoveTextureHighlight(menu, state.brush.textureCount, keyCode);
    // The move carries the highlight along with the texture, so the highlight needs no step of its
    // own here.
    if (keyCode == keys::kPageUp) MoveTextureUp(state.brush, menu);
    if (keyCode == keys::kPageDown) MoveTextureDown(state.brush, menu);
  }
}

}  // namespace

// A two-part key comes as 0, then its second code, which keyCode holds.
void KeyLoop(ToolState& state, Console& console) {
  for (;;) {
    uint8_t keyCode = console.GetKey();
    // Noted before the second read overwrites keyCode; otherwise an ordinary key whose code equals
    // an arrow's second code would move the highlight.
    const bool extendedKey = keyCode == keys::kTwoPart;
    if (extendedKey) keyCode = console.GetKey();
    if (keyCode == keys::kEsc) ShutDown(state, console);
    if (keyCode == keys::kEnter) {
      if (state.menu.orderingMode) {
        EndOrderingMode(state.menu, console);
      } else {
        // Highlights count from 1 and the table from 0: entry 1 runs command 0.
        kMenuCommands[state.menu.selectedCommand - 1].run(state, console);
      }
    }
    if (extendedKey) HandleTwoPartKey(state, keyCode);
    DrawScreen(state.brush, state.menu, console);
  }
}

void ShutDown(ToolState& state, Console& console) {
  // Asked first because CloseSource, with nothing open, would show its refusal and wait a second.
  // If closing fails, shutdown still goes on.
  if (!NoSourceOpen(state.brush)) CloseSource(state.brush, console);
  console.SetForeground(colour::kLightGrey);
  console.SetBackground(colour::kBlack);
  console.ClearScreen();
  console.Write("QORVEL ");
  console.Write(kShortVersion);
  console.Write(" shutdown...");
  console.Pause(500);
  console.Present();
  throw ProgramEnd{0, {}};
}

}  // namespace qorvel
