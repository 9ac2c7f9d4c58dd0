#pragma once

#include <string>

#include "platform/console/screen.hpp"

namespace qorvel::testing {

/// The 80 characters of `row`.
std::string RowText(const Screen& screen, int row);
/// `length` characters from (column, row), wrapping to the next row after column 80.
std::string TextAt(const Screen& screen, int column, int row, int length);
/// The row's text with trailing blanks removed.
std::string TrimmedRow(const Screen& screen, int row);
/// True when every cell of the span has the given colours.
bool SpanHasColours(const Screen& screen, int column, int row, int length, int foreground,
                    int background);
inline const Cell& CellAt(const Screen& screen, int column, int row) {
  return screen.At(column, row);
}

}  // namespace qorvel::testing
