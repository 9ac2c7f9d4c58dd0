#pragma once

#include <cstdint>

#include "brush/brush_session.hpp"
#include "platform/line.hpp"

namespace qorvel {

/// The whole state of the program, one for the run: the brush session the commands read and
/// change, and the fields of the menu and the keys, which only the shell touches.
struct ToolState : BrushSession {
  /// The name typed at the last prompt (Open file, Save as).
  Line nameInput;
  /// The key last read; for a two-part key its second code.
  uint8_t keyCode = 0;
  /// True from reading a two-part key until the key loop has handled it.
  bool extendedKey = false;
  /// Highlighted menu entry, 1 to 9.
  uint8_t selectedCommand = 1;
};

/// Gives the state its start values: entry 1 highlighted, texture row 1, no source,
/// normal mode, an empty texture table.
void ResetToolState(ToolState& state);

}  // namespace qorvel
