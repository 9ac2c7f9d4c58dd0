/*
 * Lists a brush's texture names and closes the table with an empty slot.
 */
#include "script/texture_table.hpp"

#include "brush/brush_loops.hpp"

namespace qorvel::script {

void ReadTextureTable(LineFile& source, TextureTable& table) {
  const auto noProgress = [](std::size_t) {};
  ListEveryTextureName(source, table.slots, noProgress);
  // Counted before the empty slot is added: three names give count 3 and four slots.
  table.count = static_cast<int>(table.slots.size());
  table.slots.emplace_back();
}

}  // namespace qorvel::script
