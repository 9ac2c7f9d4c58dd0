/*
 * Puts a session back to its start values, leaving its files, polygon buffer and split records
 * untouched.
 */
#include "brush/brush_session.hpp"

namespace qorvel {

void ResetBrushSession(BrushSession& session) {
  session.selectedTexture = 1;
  session.sourceName = kNoSourceName;
  session.orderingMode = false;
  session.textureCount = 0;
  // Listing compares new names with every slot, so a leftover name would count as already listed.
  for (int slot = 1; slot <= kMaxTextures; ++slot) session.textureNames[slot].Clear();
}

}  // namespace qorvel
