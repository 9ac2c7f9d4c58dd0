#include "script/texture_table.hpp"

#include <string>
#include <unordered_set>

#include "brush/brush_loops.hpp"

namespace qorvel::script {

// With the table full a name may leave slot 8 and come back, and is told again each time:
// only a set of the names told counts each texture once.
void ReadTextureTable(LineFile& source, TextureTable& table) {
  std::unordered_set<std::string> told;
  const auto entered = [&told](int, std::string_view name) { told.emplace(name); };
  const auto noProgress = [](std::size_t) {};
  table.count = ListTextureNames(source, table.names.all(), entered, noProgress);
  table.distinctNames = static_cast<int>(told.size());
}

}  // namespace qorvel::script
