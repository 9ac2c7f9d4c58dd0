/*
 * Builds a work file's path from folder and slot number, leaving the caller's path untouched when
 * it returns false.
 */
#include "script/private_work_files.hpp"

#include <string>

namespace qorvel::script {

bool PrivateWorkFileName(std::string_view folder, int slot, Line& path) {
  const std::string workFile = std::to_string(slot) + ".tex";
  if (folder.size() + workFile.size() > static_cast<size_t>(kLineCapacity)) return false;
  path = folder;
  path.Append(workFile);
  return true;
}

}  // namespace qorvel::script
