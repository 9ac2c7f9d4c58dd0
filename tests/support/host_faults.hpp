#pragma once

#include <string>
#include <vector>

// What the fault sweeps and the refused-replace tests need of the host: its own error codes
// for the file operations to fail with, a file's identity, and a file the host will not let
// be replaced. One pair of implementations: host_faults_posix.cpp, host_faults_windows.cpp.

namespace qorvel::testing {

/// A host error that a file operation can be made to fail with.
struct HostError {
  const char* name;
  int error;  ///< an errno value on POSIX, a Windows error code on Windows
  /// The result codes a strict operation that meets it may end the program with, met while
  /// reading or while writing.
  std::vector<int> resultCodes;
  /// A full or failing disk: a file it strikes is never written in place.
  bool diskFailure = false;
};

/// The errors the sweeps inject, each at every file operation in turn.
const std::vector<HostError>& InjectedHostErrors();

/// Tells files apart beyond their names (device and inode, volume and file index); empty
/// when there is no file `name`.
std::string FileIdentity(const std::string& name);

/// While it lives, the host refuses to replace the existing file `name` (the immutable flag
/// on POSIX, a handle that does not share deletion on Windows) by means that only the
/// replace itself meets when the file is held already. `applied` is false where the host
/// has no such means here.
class UnreplaceableFile {
 public:
  explicit UnreplaceableFile(const std::string& name);
  ~UnreplaceableFile();
  UnreplaceableFile(const UnreplaceableFile&) = delete;
  UnreplaceableFile& operator=(const UnreplaceableFile&) = delete;

  bool applied() const { return applied_; }

 private:
  std::string name_;
  bool applied_ = false;
  long long hold_ = -1;  ///< what keeps the file so, where that is a handle
};

}  // namespace qorvel::testing
