#include "shell/tool_state.hpp"

namespace qorvel {

void ResetToolState(ToolState& state) {
  state.selectedCommand = 1;
  state.selectedTexture = 1;
  state.sourceName = kNoSourceName;
  state.orderingMode = false;
  state.textureCount = 0;
  for (int slot = 1; slot <= kMaxTextures; ++slot) state.textureNames[slot].Clear();
}

}  // namespace qorvel
