#pragma once

#include <array>

#include "platform/line_file.hpp"
#include "shell/tool_state.hpp"

namespace qorvel::script {

/// The texture table as List leaves it, and how many textures the brush names in all.
struct TextureTable {
  SlotTable<Line, kMaxTextures> names;
  int count = 0;          ///< slots listed, 0 to kMaxTextures
  int distinctNames = 0;  ///< textures the brush names, those beyond the table included
};

/// Lists the textures of `source`, open for reading, as List does.
void ReadTextureTable(LineFile& source, TextureTable& table);

}  // namespace qorvel::script
