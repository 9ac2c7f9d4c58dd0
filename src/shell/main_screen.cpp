/*
 * Paints the main screen and runs the loop that reads keys, both driven by the one ToolState. A
 * key changes the state or runs a command from the menu table, and DrawScreen then repaints the
 * variable parts from the result, so the key handlers need not repaint the highlights they move.
 * The flag orderingMode is shared by both halves: it sends the arrows to the menu or to the
 * texture list, and it picks the colours that show which of the two is active.
 */
#include "shell/main_screen.hpp"

#include <string_view>

#include "brush/commands.hpp"
#include "platform/palette.hpp"
#include "shell/startup.hpp"

namespace qorvel {

namespace {

constexpr int kSourceColumn = 9;
constexpr int kSourceFieldWidth = 63;
constexpr int kTextureColumn = 33;
// Starting at column 33, the field ends at column 79.
constexpr int kTextureFieldWidth = 47;
constexpr int kMenuFieldWidth = 27;
constexpr int kMessageAreaWidth = 77;
constexpr int kOrderingLineWidth = 62;

/// One entry of the menu: its row, its label and the command Enter runs.
struct MenuEntry {
  int row;
  std::string_view label;
  void (*run)(ToolState&, Console&);
};

// An entry's number is its index plus 1. DrawScreen paints entries 1 to 4 under "File:" and the
// rest under "Commands:", so adding or moving an entry means changing its loop bounds too. The
// jump from row 10 to row 14 leaves room for the second heading on row 12.
constexpr MenuEntry kMenu[kMenuEntries] = {
    {7, "Open file", OpenSource},
    {8, "Close", CloseSource},
    {9, "Save (overwrite original)", SaveOverSource},
    {10, "Save as", SaveAs},
    {14, "List brush textures", ListTextures},
    {15, "Split into separate files", SplitTextures},
    {16, "Change order", BeginOrdering},
    {17, "Delete texture files", DeleteWorkFiles},
    {18, "Exit", ShutDown},
};

// A count beyond the length of kBlanks is cut to that length by substr. A negative count turns
// into a huge one in the cast and writes the whole string, so callers keep it at zero or more.
void WriteBlanks(Console& console, int count) {
  static constexpr std::string_view kBlanks =
      "                                                                                ";
  console.Write(kBlanks.substr(0, static_cast<size_t>(count)));
}

void DrawMenuEntry(const ToolState& state, Console& console, uint8_t entry) {
  const MenuEntry& item = kMenu[entry - 1];
  SetCommandColours(state, console, entry);
  console.MoveCursor(1, item.row);
  console.Write(" ");
  console.Write(item.label);
  // Pads the entry to 27 columns so that each highlight bar is equally wide: "Exit" takes 1 blank,
  // 4 letters and 22 blanks. A label may have at most 26 characters.
  WriteBlanks(console, kMenuFieldWidth - 1 - static_cast<int>(item.label.size()));
}

void DrawSourceLine(const ToolState& state, Console& console) {
  console.SetBackground(colour::kBlack);
  console.SetForeground(colour::kWhite);
  console.MoveCursor(1, 3);
  console.Write("Source: ");
  console.SetForeground(NoSourceOpen(state) ? colour::kLightRed : colour::kLightGreen);
  console.MoveCursor(kSourceColumn, 3);
  // The old name is blanked first, or the tail of a longer one would stay behind a shorter one.
  WriteBlanks(console, kSourceFieldWidth);
  console.MoveCursor(kSourceColumn, 3);
  console.Write(state.sourceName);
}

// Slot 1 stands on row 7 and slot 8 on row 14. Rows past textureCount are not touched, so names
// from a longer list stay until something else blanks them.
void DrawTextureRows(const ToolState& state, Console& console) {
  for (int slot = 1; slot <= state.textureCount; ++slot) {
    console.SetForeground(colour::kBlack);
    console.SetBackground(colour::kBlack);
    console.MoveCursor(kTextureColumn, slot + 6);
    WriteBlanks(console, kTextureFieldWidth);
    if (state.orderingMode) {
      SetTextureColours(state, console, static_cast<uint8_t>(slot));
    } else {
      console.SetForeground(colour::kGreen);
      console.SetBackground(colour::kBlack);
    }
    console.MoveCursor(kTextureColumn, slot + 6);
    console.Write(state.textureNames[slot]);
  }
}

// Only the flag and the ordering line change here; the menu and texture colours follow when
// KeyLoop calls DrawScreen.
void EndOrderingMode(ToolState& state, Console& console) {
  state.orderingMode = false;
  console.SetForeground(colour::kBlack);
  console.SetBackground(colour::kBlack);
  console.MoveCursor(1, 20);
  WriteBlanks(console, kOrderingLineWidth);
}

void MoveMenuHighlight(ToolState& state, uint8_t code) {
  if (code == keys::kUp) {
    state.selectedCommand = state.selectedCommand > 1 ? state.selectedCommand - 1 : kMenuEntries;
  } else if (code == keys::kDown) {
    state.selectedCommand = state.selectedCommand < kMenuEntries ? state.selectedCommand + 1 : 1;
  }
}

// The lower end of the wrap is the current count: with 5 textures, Up on row 1 goes to 5 and Down
// on row 5 goes to 1.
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

// Ordering mode dims the whole menu, the highlighted entry included, because the arrows then move
// the texture highlight. Both colours are set on each path, so nothing carries over from the entry
// drawn before.
void SetCommandColours(const ToolState& state, Console& console, uint8_t entry) {
  if (entry == state.selectedCommand) {
    console.SetBackground(colour::kLightGrey);
    console.SetForeground(state.orderingMode ? colour::kDarkGrey : colour::kBlack);
  } else {
    console.SetBackground(colour::kBlack);
    console.SetForeground(state.orderingMode ? colour::kBlue : colour::kLightCyan);
  }
}

void SetTextureColours(const ToolState& state, Console& console, uint8_t slot) {
  if (slot == state.selectedTexture) {
    console.SetBackground(colour::kLightGrey);
    console.SetForeground(colour::kBlack);
  } else {
    console.SetBackground(colour::kBlack);
    console.SetForeground(colour::kLightGreen);
  }
}

void ClearMessageArea(Console& console) {
  for (int row = 20; row <= 23; ++row) {
    console.MoveCursor(1, row);
    WriteBlanks(console, kMessageAreaWidth);
  }
}

void DrawScreen(ToolState& state, Console& console) {
  DrawSourceLine(state, console);
  console.MoveCursor(1, 5);
  console.SetForeground(colour::kWhite);
  console.Write("File:");
  for (uint8_t entry = 1; entry <= 4; ++entry) DrawMenuEntry(state, console, entry);
  console.MoveCursor(1, 12);
  // Needed because a highlighted entry 4 leaves a light grey background, which the heading would
  // otherwise take on.
  console.SetBackground(colour::kBlack);
  console.SetForeground(colour::kWhite);
  console.Write("Commands:");
  for (uint8_t entry = 5; entry <= kMenuEntries; ++entry) DrawMenuEntry(state, console, entry);
  DrawTextureRows(state, console);
  console.MoveCursor(1, 1);
}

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
        kMenu[state.selectedCommand - 1].run(state, console);
      }
    }
    // Runs after the Enter test, so a highlight moved by this key counts from the next Enter on.
    if (state.extendedKey) HandleTwoPartKey(state);
    DrawScreen(state, console);
  }
}

}  // namespace qorvel
