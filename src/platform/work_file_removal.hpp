#pragma once

#include <cstddef>

#include "platform/host_name.hpp"

// What Delete texture files asks of the host: the files of the current directory that may be
// work files, their first bytes, and the removal of one of them unless another program holds
// it. Which of the files are work files the caller decides from those bytes. One pair of
// implementations: work_file_removal_posix.cpp and work_file_removal_windows.cpp.

namespace qorvel {

/// The regular files of the current directory whose names end in ".tex", one at a time, in
/// the order the host lists them: the ending as it stands on POSIX, in any letter case on
/// Windows, where names match so. Files in subfolders are not looked at.
class TexFileSearch {
 public:
  TexFileSearch() = default;
  ~TexFileSearch();
  TexFileSearch(const TexFileSearch&) = delete;
  TexFileSearch& operator=(const TexFileSearch&) = delete;

  /// The next file's name; false once every file has come, or the directory cannot be read.
  bool Next(HostName& name);

 private:
  void* search_ = nullptr;  ///< the host's open directory listing
  bool started_ = false;
};

/// What ReadWorkFileStart found.
enum class WorkFileStart {
  kRead,
  /// This program holds the file open (a failed save can leave a work file so).
  kHeldHere,
  /// Another program holds it: a work-file hold of another run, or an open that shares
  /// nothing.
  kHeldElsewhere,
  /// It cannot be read for another reason (gone meanwhile, refused to this user).
  kUnreadable,
};

/// Reads the first bytes of the file at `name`, at most `capacity`, into `buffer`: `got` of
/// them, 0 for an empty file. The file is open only within this call, sharing everything
/// meanwhile, so nothing of this program stands in the way of removing it afterwards.
WorkFileStart ReadWorkFileStart(const HostName& name, char* buffer, std::size_t capacity,
                                std::size_t& got);

/// What became of a file RemoveWorkFileUnlessHeld was given.
enum class WorkFileRemoval {
  kRemoved,
  /// Another program holds it: a work-file hold of another run, or an open that keeps it
  /// from being removed.
  kHeldElsewhere,
  /// It stays for another reason (gone already, a folder that refuses), which goes unsaid.
  kNotRemoved,
};

/// Removes the file at `name` unless another program holds it.
WorkFileRemoval RemoveWorkFileUnlessHeld(const HostName& name);

}  // namespace qorvel
