#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/line.hpp"

// Texture names as the script front end prints them: the bytes the file holds, as a text
// tool passes them on, with no byte below 32 or 127 that a terminal would take as a control
// character.

namespace qorvel::script {

/// Appends `name` byte for byte, except the bytes below 32 and 127, written `\xNN` (two
/// lower-case hex digits), and the backslash, written `\\`. DecodePrintedName reads the
/// result back to the same bytes.
void AppendPrintedName(std::string& out, std::string_view name);

/// `name` as AppendPrintedName writes it.
std::string PrintedName(std::string_view name);

/// One line of the texture table: `N. NAME` and a line feed, NAME as PrintedName gives it.
std::string TableLine(int slot, std::string_view name);

/// What `--list` prints for `table` (the names in table order): a TableLine per slot.
std::string TableText(std::span<const Line> table);

}  // namespace qorvel::script
