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

/// The command Enter runs for each menu entry, in the menu's order.
struct EntryCommand {
  MenuItem item;
  MenuCommand run;
};

constexpr EntryCommand kMenuCommands[] = {
    {MenuItem::kOpenFile,
     [](ToolState& state, Console& console) { OpenSource(state, state.nameInput, console); }},
    {MenuItem::kClose, [](ToolState& state, Console& console) { CloseSource(state, console); }},
    {MenuItem::kSave, [](ToolState& state, Console& console) { SaveOverSource(state, console); }},
    {MenuItem::kSaveAs,
     [](ToolState& state, Console& console) { SaveAs(state, state.nameInput, console); }},
    {MenuItem::kList, [](ToolState& state, Console& console) { ListTextures(state, console); }},
    {MenuItem::kSplit, [](ToolState& state, Console& console) { SplitTextures(state, console); }},
    {MenuItem::kChangeOrder,
     [](ToolState& state, Console& console) { BeginOrdering(state, console); }},
    {MenuItem::kDelete,
     [](ToolState& state, Console& console) { DeleteWorkFiles(state, console); }},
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
static_assert(CommandsFollowTheMenu());

void EndOrderingMode(ToolState& state, Console& console) {
  state.orderingMode = false;
  console.SetForeground(colour::kBlack);
  console.SetBackground(colour::kBlack);
  console.MoveCursor(1, layout::kFirstMessageRow);
  WriteBlanks(console, static_cast<int>(kOrderingLine.size()));
}

void MoveMenuHighlight(ToolState& state, uint8_t code) {
  if (code == keys::kUp) {
    state.selectedCommand = state.selectedCommand > 1 ? state.selectedCommand - 1 : kMenuEntries;
  } else if (code == keys::kDown) {
    state.selectedCommand = state.selectedCommand < kMenuEntries ? state.selectedCommand + 1 : 1;
  }
}

void MoveTextureHighlight(ToolState& state, uint8_t code) {
  if (code == keys::kUp) {
    state.selectedTexture = state.selectedTexture > 1 ? state.selectedTexture - 1
                                                      : static_cast<uint8_t>(state.textureCount);
  } else if (code == keys::kDown) {
    state.selectedTexture =
        state.selectedTexture < state.textureCount ? state.selectedTexture + 1 : 1;
  }
}

void HandleTwoPartKey(ToolState& state) {
  if (!state.orderingMode) {
    MoveMenuHighlight(state, state.keyCode);
  } else {
    MoveTextureHighlight(state, state.keyCode);
    if (state.keyCode == keys::kPageUp) MoveTextureUp(state);
    if (state.keyCode == keys::kPageDown) MoveTextureDown(state);
  }
  state.extendedKey = false;
}

}  // namespace

void KeyLoop(ToolState& state, Console& console) {
  for (;;) {
    state.keyCode = console.GetKey();
    if (state.keyCode == keys::kTwoPart) {
      state.extendedKey = true;
      state.keyCode = console.GetKey();
    }
    if (state.keyCode == keys::kEsc) ShutDown(state, console);
    if (state.keyCode == keys::kEnter) {
      if (state.orderingMode) {
        EndOrderingMode(state, console);
      } else {
        kMenuCommands[state.selectedCommand - 1].run(state, console);
      }
    }
    if (state.extendedKey) HandleTwoPartKey(state);
    DrawScreen(state, state.selectedCommand, console);
  }
}

void ShutDown(ToolState& state, Console& console) {
  if (!NoSourceOpen(state)) CloseSource(state, console);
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
