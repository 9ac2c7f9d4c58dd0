/*
 * Reads text and colours back from a Screen, whose columns and rows count from 1.
 */
#include "support/screen_text.hpp"

namespace qorvel::testing {

std::string RowText(const Screen& screen, int row) {
  return TextAt(screen, 1, row, kScreenColumns);
}

std::string TextAt(const Screen& screen, int column, int row, int length) {
  std::string text;
  for (int i = 0; i < length; ++i) {
    // Counting cells from 0 across rows makes the wrap plain division: column 79 of row 2 with i =
    // 3 gives 80 + 78 + 3 = 161, which is column 2 of row 3.
    const int offset = (row - 1) * kScreenColumns + (column - 1) + i;
    if (offset >= kScreenColumns * kScreenRows) break;
    text +=
        static_cast<char>(screen.At(offset % kScreenColumns + 1, offset / kScreenColumns + 1).byte);
  }
  return text;
}

std::string TrimmedRow(const Screen& screen, int row) {
  std::string text = RowText(screen, row);
  // In a blank row nothing is found, and npos + 1 wraps to 0, so the whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

bool SpanHasColours(const Screen& screen, int column, int row, int length, int foreground,
                    int background) {
  for (int i = 0; i < length; ++i) {
    const Cell& cell = screen.At(column + i, row);
    if (cell.foreground != foreground || cell.background != background) return false;
  }
  return true;
}

}  // namespace qorvel::testing
