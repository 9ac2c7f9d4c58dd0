#pragma once

#include <cstdint>

#include "platform/console.hpp"
#include "shell/tool_state.hpp"

namespace qorvel {

/// Paints the variable parts of the main screen from the state; cursor left at (1, 1).
void DrawScreen(ToolState& state, Console& console);
/// Sets the colours for drawing menu entry `entry` (1 to 9).
void SetCommandColours(const ToolState& state, Console& console, uint8_t entry);
/// Sets the colours for drawing texture row `slot` (1 to 8) in ordering mode.
void SetTextureColours(const ToolState& state, Console& console, uint8_t slot);
/// Blanks rows 20 to 23, columns 1 to 77, in the colours in force.
void ClearMessageArea(Console& console);
/// Reads keys and acts on them until the program ends (ProgramEnd is thrown).
[[noreturn]] void KeyLoop(ToolState& state, Console& console);

}  // namespace qorvel
