#pragma once

#include "brush/brush_session.hpp"
#include "platform/line.hpp"
#include "shell/screen/main_screen.hpp"

namespace qorvel {

/// The whole state of the program, one for the run: the brush session the commands read and
/// change, the menu the screen highlights, and the line the prompts type into.
struct ToolState {
  BrushSession brush;
  MenuState menu;
  /// The name typed at the last prompt (Open file, Save as).
  Line nameInput;
};

/// Gives the state its start values: entry 1 highlighted, texture row 1, no source,
/// normal mode, an empty texture table.
void ResetToolState(ToolState& state);

}  // namespace qorvel
