/*
 * Paints the main screen: source line, menu, texture list and message rows. DrawFixedTexts clears
 * the screen and writes the lasting texts, so it has to run before DrawScreen, which repaints the
 * changing parts from the session and menu state passed in. Colours and cursor are the console's
 * shared state: a painter that sets no colours writes in whatever the last one left.
 */
#include "shell/screen/main_screen.hpp"

#include "platform/console/palette.hpp"
#include "version.hpp"

namespace qorvel {

namespace {

using namespace layout;

// Columns 1 to 27: one leading blank, a label of at most 26 characters, then blanks to the end.
// The longest labels have 25, so the highlight bar reaches past every label.
constexpr int kMenuFieldWidth = 27;

/// Sets the colours for drawing menu entry `entry` (1 to 9).
void SetCommandColours(const MenuState& menu, Console& console, uint8_t entry) {
  if (entry == menu.selectedCommand) {
    console.SetBackground(colour::kLightGrey);
    // Ordering mode dims the whole menu, its selected entry included, while a texture row carries
    // the full highlight.
    console.SetForeground(menu.orderingMode ? colour::kDarkGrey : colour::kBlack);
  } else {
    console.SetBackground(colour::kBlack);
    console.SetForeground(menu.orderingMode ? colour::kBlue : colour::kLightCyan);
  }
}

/// Sets the colours for drawing texture row `slot` (1 to 8) in ordering mode.
void SetTextureColours(const MenuState& menu, Console& console, uint8_t slot) {
  if (slot == menu.selectedTexture) {
    console.SetBackground(colour::kLightGrey);
    console.SetForeground(colour::kBlack);
  } else {
    console.SetBackground(colour::kBlack);
    console.SetForeground(colour::kLightGreen);
  }
}

void DrawMenuEntry(const MenuState& menu, Console& console, uint8_t entry) {
  const MenuEntry& item = kMenu[entry - 1];
  SetCommandColours(menu, console, entry);
  console.MoveCursor(1, item.row);
  console.Write(" ");
  console.Write(item.label);
  // Filling up to the fixed width gives every entry a bar of the same length: "Close" gets 27 - 1
  // - 5 = 21 blanks.
  WriteBlanks(console, kMenuFieldWidth - 1 - static_cast<int>(item.label.size()));
}

// Each heading, then the entries of its group.
void DrawMenu(const MenuState& menu, Console& console) {
  for (const MenuHeading& heading : kMenuHeadings) {
    console.MoveCursor(1, heading.row);
    // Set again for each heading, because the entries drawn before it leave their own colours in
    // force.
    console.SetBackground(colour::kBlack);
    console.SetForeground(colour::kWhite);
    console.Write(heading.text);
    for (uint8_t entry = 1; entry <= kMenuEntries; ++entry) {
      if (kMenu[entry - 1].group == heading.group) DrawMenuEntry(menu, console, entry);
    }
  }
}

void DrawSourceLine(const BrushSession& session, Console& console) {
  console.SetBackground(colour::kBlack);
  console.SetForeground(colour::kWhite);
  console.MoveCursor(1, kSourceRow);
  console.Write("Source: ");
  console.SetForeground(NoSourceOpen(session) ? colour::kLightRed : colour::kLightGreen);
  console.MoveCursor(kSourceColumn, kSourceRow);
  // The old name is blanked first, since a shorter new one would leave its tail standing.
  WriteBlanks(console, kSourceFieldWidth);
  console.MoveCursor(kSourceColumn, kSourceRow);
  WriteInField(console, session.sourceName.view(), kSourceFieldWidth);
}

void DrawTextureRows(const BrushSession& session, const MenuState& menu, Console& console) {
  // Slots count from 1, in the names as on the screen; rows beyond textureCount are not touched.
  for (int slot = 1; slot <= session.textureCount; ++slot) {
    // Blanking the whole field in black also removes an earlier highlight, which is only as wide
    // as the name it was drawn with.
    console.SetForeground(colour::kBlack);
    console.SetBackground(colour::kBlack);
    console.MoveCursor(kTextureColumn, TextureRow(slot));
    WriteBlanks(console, kTextureFieldWidth);
    if (menu.orderingMode) {
      SetTextureColours(menu, console, static_cast<uint8_t>(slot));
    } else {
      console.SetForeground(colour::kGreen);
      console.SetBackground(colour::kBlack);
    }
    console.MoveCursor(kTextureColumn, TextureRow(slot));
    WriteInField(console, session.textureNames[slot].view(), kTextureFieldWidth);
  }
}

}  // namespace

void WriteTitle(Console& console) {
  console.Write("QORVEL v. ");
  console.Write(kShortVersion);
}

void DrawFixedTexts(Console& console) {
  console.SetForeground(colour::kLightGreen);
  console.ClearScreen();
  console.MoveCursor(1, 1);
  console.SetForeground(colour::kYellow);
  WriteTitle(console);
  console.MoveCursor(kTextureNumberColumn, kTexturesHeadingRow);
  console.Write("Textures list:");
  console.SetForeground(colour::kWhite);
  for (int slot = 1; slot <= kMaxTextures; ++slot) {
    console.MoveCursor(kTextureNumberColumn, TextureRow(slot));
    console.WriteNumber(slot);
    console.Write(".");
  }
  console.MoveCursor(kTextureNumberColumn, kTotalRow);
  console.SetForeground(colour::kYellow);
  console.Write("Total: ");
  console.SetForeground(colour::kWhite);
  // Lands in column 30 + 7 = 37, which is kTotalColumn; DrawScreen does not repaint this number.
  console.Write("0");
}

// The values come from the member initialisers of MenuState, so a field added there is reset too.
void ResetMenuState(MenuState& menu) { menu = MenuState{}; }

void DrawScreen(const BrushSession& session, const MenuState& menu, Console& console) {
  DrawSourceLine(session, console);
  DrawMenu(menu, console);
  DrawTextureRows(session, menu, console);
  console.MoveCursor(1, 1);
}

void WriteBlanks(Console& console, int count) {
  static constexpr std::string_view kBlanks =
      "                                                                                ";
  // substr stops at the end of the string, so a count above 80 still gives 80 blanks.
  console.Write(kBlanks.substr(0, static_cast<size_t>(count)));
}

void WriteInField(Console& console, std::string_view text, int width) {
  console.Write(text.substr(0, static_cast<size_t>(width)));
}

void WriteLines(Console& console, int firstRow, std::initializer_list<std::string_view> lines) {
  int row = firstRow;
  for (const std::string_view line : lines) {
    console.MoveCursor(1, row++);
    console.Write(line);
  }
}

void ClearMessageArea(Console& console) {
  for (int row = kFirstMessageRow; row <= kLastMessageRow; ++row) {
    console.MoveCursor(1, row);
    WriteBlanks(console, kMessageAreaWidth);
  }
}

void WriteMessageLine(Console& console, int row, const MessageLine& line) {
  console.MoveCursor(1, row);
  console.Write(line.Fit(static_cast<std::size_t>(kMessageAreaWidth)).view());
}

void ShowRefusal(Console& console, int row, const MessageLine& line) {
  // Only the foreground is set here, and it stays light red for whatever is written next.
  console.SetForeground(colour::kLightRed);
  WriteMessageLine(console, row, line);
  console.Pause(1000);
}

void ShowRefusal(Console& console, int row, std::string_view text) {
  ShowRefusal(console, row, MessageLine(text));
}

}  // namespace qorvel
