#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qorvel::testing {

/// A new, empty folder in the system's temporary folder, its name `prefix` and a suffix no
/// other folder there has (tests run in parallel processes); removed with everything in it
/// when the object goes.
class TempFolder {
 public:
  explicit TempFolder(std::string_view prefix = "qorvel-test-");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

/// Makes `folder` the current directory while the object lives; the one before comes back
/// after. Declare it after the TempFolder it enters, so the folder is left before it goes.
class InFolder {
 public:
  explicit InFolder(const std::filesystem::path& folder);
  ~InFolder();
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  std::filesystem::path previous_;
};

/// The names of the entries of `folder`, sorted.
std::vector<std::string> EntryNames(const std::filesystem::path& folder);

}  // namespace qorvel::testing
