/*
 * Resets the menu and the brush session; nameInput stays as it is.
 */
#include "shell/tool_state.hpp"

namespace qorvel {

void ResetToolState(ToolState& state) {
  ResetMenuState(state.menu);
  ResetBrushSession(state.brush);
}

}  // namespace qorvel
