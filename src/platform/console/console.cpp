/*
 * Keeps a screen of character cells in memory and reads keys and typed lines through a Terminal.
 * Writing changes only `screen_`; the terminal gets it at Present, which GetKey calls before it
 * waits for a key, so the user sees the current picture first. Refresh and PauseSincePresent both
 * measure from the time of the last Present. GetTypedLine echoes into the same cells and edits by
 * moving the same cursor.
 */
#include "platform/console/console.hpp"

#include <charconv>

namespace qorvel {

namespace {

/// Longest line GetTypedLine returns: one less than a Line holds.
constexpr size_t kTypedLineLimit = kLineCapacity - 1;
/// Screen updates during long work come at most this often.
constexpr int64_t kRefreshMilliseconds = 50;

}  // namespace

Console::Console(Terminal& terminal) : terminal_(terminal) {}

// ---------------------------------------------------------------------------------------------
// Screen

void Console::ClearScreen() {
  for (int row = 1; row <= kScreenRows; ++row) BlankRow(row);
  screen_.cursorColumn = 1;
  screen_.cursorRow = 1;
}

void Console::MoveCursor(int column, int row) {
  // A position off the screen is ignored whole: the cursor stays where it was and is not moved to
  // the nearest edge.
  if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return;
  screen_.cursorColumn = column;
  screen_.cursorRow = row;
}

void Console::SetForeground(int colour) { foreground_ = colour & 0x0F; }

// Three bits give eight backgrounds against sixteen foregrounds: 9 becomes 1 here but stays 9 in
// SetForeground.
void Console::SetBackground(int colour) { background_ = colour & 0x07; }

void Console::Write(std::string_view text) {
  // Every byte fills a cell, line-end characters included, so a new line has to come from EndLine.
  // The cast keeps bytes above 127 from turning negative.
  for (char c : text) PutByte(static_cast<unsigned char>(c));
}

void Console::WriteNumber(int value) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  Write(std::string_view(digits, static_cast<size_t>(end - digits)));
}

void Console::EndLine() { NextRow(); }

void Console::ReturnToLineStart() { MoveCursor(1, screen_.cursorRow); }

void Console::PutByte(unsigned char byte) {
  Cell& cell = screen_.At(screen_.cursorColumn, screen_.cursorRow);
  cell.byte = byte;
  cell.foreground = static_cast<uint8_t>(foreground_);
  cell.background = static_cast<uint8_t>(background_);
  if (screen_.cursorColumn < kScreenColumns) {
    ++screen_.cursorColumn;
  } else {
    // The wrap comes with the last column's byte, not with the next one, so filling the bottom
    // right cell already scrolls the screen.
    NextRow();
  }
}

void Console::NextRow() {
  screen_.cursorColumn = 1;
  if (screen_.cursorRow < kScreenRows) {
    ++screen_.cursorRow;
  } else {
    ScrollUp();
  }
}

void Console::ScrollUp() {
  // Goes from the top down, so each row is copied upwards before its own cells are overwritten.
  for (int row = 1; row < kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      screen_.At(column, row) = screen_.At(column, row + 1);
    }
  }
  BlankRow(kScreenRows);
}

void Console::BlankRow(int row) {
  const Cell blank{' ', static_cast<uint8_t>(foreground_), static_cast<uint8_t>(background_)};
  for (int column = 1; column <= kScreenColumns; ++column) screen_.At(column, row) = blank;
}

// ---------------------------------------------------------------------------------------------
// Keyboard and waiting

uint8_t Console::GetKey() {
  // The second half of a two-part key is handed out without reading or presenting. A caller that
  // gets keys::kTwoPart must call again at once, or it will take this code for a key of its own.
  if (pendingSecondCode_) {
    pendingSecondCode_ = false;
    return secondCode_;
  }
  Present();
  const Key key = terminal_.ReadKey();
  if (!key.twoPart) return key.code;
  pendingSecondCode_ = true;
  secondCode_ = key.code;
  return keys::kTwoPart;
}

void Console::Pause(int milliseconds) {
  Present();
  terminal_.Sleep(milliseconds);
}

void Console::PauseSincePresent(int milliseconds) {
  // Worked out before Present, which resets lastPresent_. For a pause of 100 with the last Present
  // 30 ms ago, 70 ms are left to sleep.
  const int64_t left = lastPresent_ + milliseconds - terminal_.NowMilliseconds();
  Present();
  if (left > 0) terminal_.Sleep(static_cast<int>(left));
}

void Console::Present() {
  terminal_.Present(screen_);
  lastPresent_ = terminal_.NowMilliseconds();
}

void Console::Refresh() {
  if (terminal_.NowMilliseconds() - lastPresent_ >= kRefreshMilliseconds) Present();
}

// ---------------------------------------------------------------------------------------------
// Line input

// Erases `count` echoed characters ending just before the cursor, leaving it at the first.
void Console::EraseTyped(size_t count) {
  for (size_t i = 0; i < count; ++i) {
    // Text that wrapped is followed back to the end of the row above; at the top left corner the
    // cursor stays put.
    if (screen_.cursorColumn > 1) {
      --screen_.cursorColumn;
    } else if (screen_.cursorRow > 1) {
      screen_.cursorColumn = kScreenColumns;
      --screen_.cursorRow;
    }
    Cell& cell = screen_.At(screen_.cursorColumn, screen_.cursorRow);
    cell = Cell{' ', static_cast<uint8_t>(foreground_), static_cast<uint8_t>(background_)};
  }
}

Line Console::GetTypedLine() {
  Line line;
  size_t position = 0;  // edit position within the typed characters
  // Moves the cursor from the edit position `from` to `to` within the echoed text.
  const auto moveEcho = [this](size_t from, size_t to) {
    // Treats the screen as one run of cells. With 80 columns, row 3, column 5 is offset 164; going
    // from edit position 6 to 0 gives 158, which is row 2, column 79.
    int offset = (screen_.cursorRow - 1) * kScreenColumns + (screen_.cursorColumn - 1);
    offset += static_cast<int>(to) - static_cast<int>(from);
    if (offset < 0) offset = 0;
    screen_.cursorRow = offset / kScreenColumns + 1;
    screen_.cursorColumn = offset % kScreenColumns + 1;
  };
  for (;;) {
    const uint8_t code = GetKey();
    if (code == keys::kTwoPart) {
      const uint8_t second = GetKey();
      if (second == keys::kKeypadEnter) break;
      size_t target = position;
      if (second == keys::kLeft && position > 0) target = position - 1;
      if (second == keys::kRight && position < line.size()) target = position + 1;
      if (second == keys::kHome) target = 0;
      if (second == keys::kEnd) target = line.size();
      moveEcho(position, target);
      position = target;
      continue;
    }
    if (code == keys::kEnter) break;
    if (code == keys::kEsc) {
      // EraseTyped works backwards from the cursor, so the cursor must first stand behind the last
      // character.
      moveEcho(position, line.size());
      EraseTyped(line.size());
      line.Clear();
      position = 0;
      continue;
    }
    if (code == keys::kBackspace) {
      // Backspace works only at the end of the line; with the cursor inside the text it does
      // nothing.
      if (position == line.size() && position > 0) {
        EraseTyped(1);
        line.Truncate(--position);
      }
      continue;
    }
    if (code < 32) continue;  // other control keys type nothing
    // Inside the text a key overwrites the character there and the length stays, so a full line
    // can still be edited; only appending stops at the limit.
    if (position < line.size()) {
      line[position++] = static_cast<char>(code);
      PutByte(code);
    } else if (line.size() < kTypedLineLimit) {
      line.Append(static_cast<char>(code));
      ++position;
      PutByte(code);
    }
  }
  EndLine();
  return line;
}

}  // namespace qorvel
