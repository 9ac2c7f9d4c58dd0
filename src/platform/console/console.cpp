/*
 * Draws text into an in-memory image of the screen and reads keys and whole lines from the
 * terminal. Writing, scrolling and clearing change only that image and the cursor; the device sees
 * them when Present hands the image over. GetKey and both pauses present first, so a caller need
 * not do so before waiting, while long work calls Refresh to present at intervals. The line editor
 * sits on top of GetKey and sets cells of the image directly instead of going through Write.
 */
#include "platform/console/console.hpp"

#include <algorithm>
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
  // Keeps the cursor on the screen, which PutByte relies on: it makes no range check of its own
  // before it picks the cell.
  if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return;
  screen_.cursorColumn = column;
  screen_.cursorRow = row;
}

void Console::SetForeground(int colour) { foreground_ = colour & 0x0F; }

void Console::SetBackground(int colour) { background_ = colour & 0x07; }

void Console::Write(std::string_view text) {
  for (char c : text) PutByte(static_cast<unsigned char>(c));
}

void Console::WriteNumber(int value) {
  // The longest 32-bit value, -2147483648, takes 11 characters, so the conversion fits and its
  // error code is not looked at.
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
  // The wrap comes right after column 80 is filled, not before the next byte. Text of exactly 80
  // bytes from column 1 thus already leaves the cursor on the next row, and an EndLine after it
  // skips a row; a byte put at (80, 25) scrolls at once.
  if (screen_.cursorColumn < kScreenColumns) {
    ++screen_.cursorColumn;
  } else {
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
  // Goes from the top down, so each row is copied up before it is itself overwritten.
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
  // The second half of a two-part key is already here, so it is returned without presenting or
  // waiting.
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
  // Worked out before Present, which resets lastPresent_. Last shown at 1000, now 1200 and a pause
  // of 500 leave 300 to sleep; a negative rest means no sleep.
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

Console::TypedView Console::StartTypedView() const {
  // A cursor already past column 77 still gets one cell, so the width is never zero. From column
  // 70 the view is 8 cells wide.
  const int lastColumn = std::max(kTypedLineLastColumn, screen_.cursorColumn);
  return {screen_.cursorColumn, screen_.cursorRow,
          static_cast<size_t>(lastColumn - screen_.cursorColumn + 1)};
}

// Scrolls the view as little as brings the edit position into it, and back to the left
// where cells at its end would stand empty while characters before it are hidden; then
// writes the characters in view over the old echo and puts the cursor at the edit position.
// The cells are set in place, so nothing wraps or scrolls the screen.
void Console::ShowTypedLine(const Line& line, size_t position, TypedView& view) {
  if (position < view.first) view.first = position;
  if (position >= view.first + view.width) view.first = position + 1 - view.width;
  // The extra 1 keeps a cell free for the cursor after the last character. With 10 characters in 8
  // cells the view starts at character 3 at the latest, showing 7 and the free cell.
  const size_t fullFrom = line.size() >= view.width ? line.size() + 1 - view.width : 0;
  view.first = std::min(view.first, fullFrom);
  const size_t visible = std::min(line.size() - view.first, view.width);
  // Runs over the cells of the previous echo too, so a line that got shorter leaves no old
  // characters behind.
  for (size_t i = 0; i < std::max(visible, view.shown); ++i) {
    const char byte = i < visible ? line[view.first + i] : ' ';
    screen_.At(view.column + static_cast<int>(i), view.row) =
        Cell{static_cast<unsigned char>(byte), static_cast<uint8_t>(foreground_),
             static_cast<uint8_t>(background_)};
  }
  view.shown = visible;
  screen_.cursorColumn = view.column + static_cast<int>(position - view.first);
  screen_.cursorRow = view.row;
}

// A move past either end, or a key that is no edit key, leaves the position as it was.
size_t Console::MovedEditPosition(uint8_t key, size_t position, size_t size) {
  if (key == keys::kLeft && position > 0) return position - 1;
  if (key == keys::kRight && position < size) return position + 1;
  if (key == keys::kHome) return 0;
  if (key == keys::kEnd) return size;
  return position;
}

Line Console::GetTypedLine() {
  Line line;
  size_t position = 0;  // edit position within the typed characters
  TypedView view = StartTypedView();
  for (;;) {
    const uint8_t code = GetKey();
    if (code == keys::kTwoPart) {
      const uint8_t second = GetKey();
      if (second == keys::kKeypadEnter) break;
      position = MovedEditPosition(second, position, line.size());
    } else if (code == keys::kEnter) {
      break;
    } else if (code == keys::kEsc) {
      line.Clear();
      position = 0;
    } else if (code == keys::kBackspace) {
      if (position == line.size() && position > 0) line.Truncate(--position);
    } else if (code >= 32) {  // other control keys type nothing
      // Inside the line a character replaces the one there; only at the end does the line grow. A
      // full line can therefore still be overtyped, while characters typed at its end are dropped.
      if (position < line.size()) {
        line[position++] = static_cast<char>(code);
      } else if (line.size() < kTypedLineLimit) {
        line.Append(static_cast<char>(code));
        ++position;
      }
    }
    ShowTypedLine(line, position, view);
  }
  EndLine();
  return line;
}

}  // namespace qorvel
