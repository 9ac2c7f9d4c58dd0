#pragma once

#include <cstdint>

namespace qorvel {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;

/// One character cell: a byte of the console's code page and its colour pair.
struct Cell {
  unsigned char byte = ' ';
  uint8_t foreground = 7;  ///< 0 to 15 of the text palette
  uint8_t background = 0;  ///< 0 to 7
  friend bool operator==(const Cell&, const Cell&) = default;
};

/// The whole 80x25 screen as the Console keeps it: the single truth a device shows.
struct Screen {
  Cell cells[kScreenRows][kScreenColumns];
  int cursorColumn = 1;  ///< 1 to 80
  int cursorRow = 1;     ///< 1 to 25

  const Cell& At(int column, int row) const { return cells[row - 1][column - 1]; }
  Cell& At(int column, int row) { return cells[row - 1][column - 1]; }
};

}  // namespace qorvel
