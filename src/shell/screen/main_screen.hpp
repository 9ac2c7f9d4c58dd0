#pragma once

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string_view>

#include "brush/brush_session.hpp"
#include "platform/console/console.hpp"
#include "platform/message_line.hpp"

namespace qorvel {

/// What each menu entry does, by name; the key loop pairs each with the command it runs.
enum class MenuItem {
  kOpenFile,
  kClose,
  kSave,
  kSaveAs,
  kList,
  kSplit,
  kChangeOrder,
  kDelete,
  kExit,
};

/// The two groups of the menu, each under its heading, the first one on top.
enum class MenuGroup { kFile, kCommands };

/// A group's heading, in white from column 1 of its row.
struct MenuHeading {
  MenuGroup group;
  std::string_view text;
  int row;
};

inline constexpr MenuHeading kMenuHeadings[] = {
    {MenuGroup::kFile, "File:", 5},
    {MenuGroup::kCommands, "Commands:", 12},
};

/// One entry of the menu: what it does, its label, the row it stands on and its group.
struct MenuEntry {
  MenuItem item;
  std::string_view label;
  int row;
  MenuGroup group;
};

/// The menu, entry 1 first: the screen draws it, the key loop moves through it and runs the
/// command of each entry from it.
inline constexpr MenuEntry kMenu[] = {
    {MenuItem::kOpenFile, "Open file", 7, MenuGroup::kFile},
    {MenuItem::kClose, "Close", 8, MenuGroup::kFile},
    {MenuItem::kSave, "Save (overwrite original)", 9, MenuGroup::kFile},
    {MenuItem::kSaveAs, "Save as", 10, MenuGroup::kFile},
    {MenuItem::kList, "List brush textures", 14, MenuGroup::kCommands},
    {MenuItem::kSplit, "Split into separate files", 15, MenuGroup::kCommands},
    {MenuItem::kChangeOrder, "Change order", 16, MenuGroup::kCommands},
    {MenuItem::kDelete, "Delete texture files", 17, MenuGroup::kCommands},
    {MenuItem::kExit, "Exit", 18, MenuGroup::kCommands},
};

/// Entries of the menu, numbered 1 to 9 from the top.
inline constexpr int kMenuEntries = static_cast<int>(std::size(kMenu));

/// True when the entries stand group by group in the headings' order, each group below its
/// heading and each entry below the one before: the screen draws them so.
constexpr bool MenuStandsInOrder() {
  std::size_t heading = 0;
  int lastRow = 0;
  for (const MenuEntry& entry : kMenu) {
    while (heading < std::size(kMenuHeadings) && kMenuHeadings[heading].group != entry.group)
      ++heading;
    if (heading == std::size(kMenuHeadings) || entry.row <= lastRow ||
        entry.row <= kMenuHeadings[heading].row) {
      return false;
    }
    lastRow = entry.row;
  }
  return true;
}
static_assert(MenuStandsInOrder());

/// What the screen highlights: the menu entry, and in ordering mode the texture row. The key
/// loop moves the highlights; Change order and its keys set ordering mode and the row.
struct MenuState {
  /// Highlighted menu entry, 1 to kMenuEntries.
  uint8_t selectedCommand = 1;
  /// Highlighted texture row in ordering mode.
  uint8_t selectedTexture = 1;
  /// True while the texture order is being changed.
  bool orderingMode = false;
};

/// Gives the menu its start values: entry 1 and texture row 1 highlighted, normal mode.
void ResetMenuState(MenuState& menu);

/// Where the parts of the main screen stand (columns and rows count from 1).
namespace layout {
inline constexpr int kSourceRow = 3;
inline constexpr int kSourceColumn = 9;       ///< the name after "Source: "
inline constexpr int kSourceFieldWidth = 63;  ///< columns 9 to 71
inline constexpr int kTexturesHeadingRow = 5;
inline constexpr int kTextureNumberColumn = 30;  ///< "1." to "8."
inline constexpr int kTextureColumn = 33;        ///< the texture names
inline constexpr int kTextureFieldWidth = 47;    ///< columns 33 to 79
inline constexpr int kTotalRow = 16;
inline constexpr int kTotalColumn = 37;  ///< the number after "Total: "
inline constexpr int kFirstMessageRow = 20;
inline constexpr int kSecondMessageRow = kFirstMessageRow + 1;
inline constexpr int kLastMessageRow = 23;
inline constexpr int kMessageAreaWidth = 77;
inline constexpr int kNoticeRow = 24;  ///< where Save leaves its notice
inline constexpr int kNoticeWidth = 61;

/// The row of texture slot `slot` (1 to 8).
constexpr int TextureRow(int slot) { return slot + 6; }

// The prompts' typed lines scroll within the columns ClearMessageArea blanks.
static_assert(kTypedLineLastColumn == kMessageAreaWidth);
}  // namespace layout

/// Writes "QORVEL v. " and the version's major and minor numbers at the cursor.
void WriteTitle(Console& console);
/// Paints the texts of the main screen that never change on a cleared screen.
void DrawFixedTexts(Console& console);
/// Paints the variable parts of the main screen from the session, with the highlights of
/// `menu`; cursor left at (1, 1).
void DrawScreen(const BrushSession& session, const MenuState& menu, Console& console);
/// Writes `count` blanks (at most 80) at the cursor, in the colours in force.
void WriteBlanks(Console& console, int count);
/// Writes at most the first `width` characters of `text` at the cursor, in the colours in
/// force: a name longer than its field is cut where the field ends, so that the blanking of
/// the field takes all of it away again.
void WriteInField(Console& console, std::string_view text, int width);
/// Writes `lines` from column 1 of `firstRow` down, one a row, in the colours in force; the
/// cursor stays behind the last.
void WriteLines(Console& console, int firstRow, std::initializer_list<std::string_view> lines);
/// Blanks rows 20 to 23, columns 1 to 77, in the colours in force.
void ClearMessageArea(Console& console);

/// Writes `line` from column 1 of `row` in the colours in force, fitted to the message area's
/// width (its names and reasons cut), so that ClearMessageArea blanks all of it.
void WriteMessageLine(Console& console, int row, const MessageLine& line);

/// A refusal or error line: light red from column 1 of `row`, fitted as WriteMessageLine
/// fits it, then a pause of 1000 ms so it can be read before the message area is cleared.
void ShowRefusal(Console& console, int row, const MessageLine& line);
void ShowRefusal(Console& console, int row, std::string_view text);

}  // namespace qorvel
