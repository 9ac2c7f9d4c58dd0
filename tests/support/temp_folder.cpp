/*
 * Gives tests folders of their own and a scoped change of current directory, both undone by
 * destructors that ignore errors rather than throw.
 */
#include "support/temp_folder.hpp"

#include <algorithm>
#include <atomic>
#include <random>
#include <string>
#include <system_error>

namespace qorvel::testing {

namespace fs = std::filesystem;

namespace {

/// Creating the folder is what makes its name unique: a name another process took first
/// fails, and the next one is tried.
fs::path MakeUniqueFolder(std::string_view prefix) {
  static std::atomic<unsigned> counter{0};
  static std::random_device random;
  const fs::path base = fs::temp_directory_path();
  for (;;) {
    // The random part keeps processes apart, the counter the folders made within one process.
    const fs::path path =
        base / (std::string(prefix) + std::to_string(random()) + "-" + std::to_string(counter++));
    std::error_code error;
    // For a directory that already exists this returns false, so only a folder created by this
    // very call is handed out.
    if (fs::create_directory(path, error)) return path;
  }
}

}  // namespace

TempFolder::TempFolder(std::string_view prefix) : path_(MakeUniqueFolder(prefix)) {}

TempFolder::~TempFolder() {
  std::error_code error;
  fs::remove_all(path_, error);
}

InFolder::InFolder(const fs::path& folder) : previous_(fs::current_path()) {
  fs::current_path(folder);
}

InFolder::~InFolder() {
  std::error_code error;
  fs::current_path(previous_, error);
}

std::vector<std::string> EntryNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator promises no order, so sorting is what lets a test compare the names with a
  // fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace qorvel::testing
