/*
 * Joins folder and file name only once their summed length is known to fit, leaving `path`
 * untouched on refusal.
 */
#include "script/private_work_files.hpp"

#include "brush/polygon_list.hpp"

namespace qorvel::script {

bool PrivateWorkFileName(std::string_view folder, const Line& texture, Line& path) {
  const Line workFile = WorkFileName(texture);
  if (folder.size() + workFile.size() > static_cast<size_t>(kLineCapacity)) return false;
  path = folder;
  path.Append(workFile.view());
  return true;
}

}  // namespace qorvel::script
