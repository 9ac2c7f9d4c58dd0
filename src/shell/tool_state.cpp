/*
 * Resets the highlighted entry, then the brush session; key fields stay.
 */
#include "shell/tool_state.hpp"

namespace qorvel {

void ResetToolState(ToolState& state) {
  state.selectedCommand = 1;
  ResetBrushSession(state);
}

}  // namespace qorvel
