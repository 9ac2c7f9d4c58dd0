#pragma once

#include <string_view>

#include "platform/console.hpp"
#include "platform/palette.hpp"

namespace qorvel {

/// A refusal or error line: light red from column 1 of `row`, then a pause of 1000 ms so it
/// can be read before the message area is cleared.
inline void ShowRefusal(Console& console, int row, std::string_view text) {
  console.MoveCursor(1, row);
  console.SetForeground(colour::kLightRed);
  console.Write(text);
  console.Pause(1000);
}

}  // namespace qorvel
