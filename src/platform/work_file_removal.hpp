#pragma once

#include <cstddef>

#include "platform/file.hpp"
#include "platform/file_state.hpp"
#include "platform/host_name.hpp"

// What Delete texture files asks of the host: the files of the current directory that may be
// work files, their first bytes, and the removal of one of them unless another program holds
// it or changed it since. Which of the files are work files the caller decides from those bytes.
// One pair of implementations: work_file_removal_posix.cpp and work_file_removal_windows.cpp.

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

/// What TexFileCandidate::Open found.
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

/// What became of a file TexFileCandidate::Remove was asked to remove.
enum class WorkFileRemoval {
  kRemoved,
  /// Another program holds it: a work-file hold of another run, or an open that keeps it
  /// from being removed.
  kHeldElsewhere,
  /// It stays for another reason (gone already, changed or put in its place since it was
  /// read, a folder that refuses), which goes unsaid.
  kNotRemoved,
};

/// One file of the search, open from its Open to its end, so that the caller decides from
/// the bytes it read and Remove takes away that same file, never one that another program
/// wrote or put under its name meanwhile.
class TexFileCandidate {
 public:
  TexFileCandidate() = default;
  ~TexFileCandidate();
  TexFileCandidate(const TexFileCandidate&) = delete;
  TexFileCandidate& operator=(const TexFileCandidate&) = delete;

  /// Opens the file at `name` and reads its first bytes, at most `capacity`, into
  /// `buffer`: `got` of them, 0 for an empty file. On Windows nobody may write it or take
  /// its name from then on; on POSIX, where nothing keeps another program off, Remove
  /// tells a change instead.
  WorkFileStart Open(const HostName& name, char* buffer, std::size_t capacity, std::size_t& got);
  /// Removes the file read, unless another program holds it or it changed since it was read.
  WorkFileRemoval Remove();

 private:
  HostName name_;
  hostfile::Handle handle_;
  hostfile::Identity identity_;  ///< of the file when it was read (POSIX)
};

}  // namespace qorvel
