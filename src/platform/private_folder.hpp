#pragma once

// A folder of the program's own for the work files of one script run, made beside the
// target, on the file system the result goes to, and apart from any of the user's own
// files. One pair of implementations: private_folder_posix.cpp and
// private_folder_windows.cpp.
//
// One folder at a time per process. It is removed, with every file in it, by
// RemovePrivateFolder: at the end, on every failure (PrivateFolderGuard), and when the
// process is killed (a fatal signal on POSIX, a console event on Windows), through handlers
// that MakePrivateFolder installs and that pass the event on to whatever handled it before.

#include "platform/host_name.hpp"

namespace qorvel {

/// Makes a new folder with a name no other file has, in the folder that holds `target` (the
/// final target when `target` is a symbolic link), readable by this user only (POSIX). Its
/// path starts with `target`'s folder part as written, so a relative target gives a
/// relative, short path. Returns a
/// LineFile result code: 0, or why the folder could not be made (5 where the folder takes
/// no new entry, 3 where it does not exist), with the host's words for it in
/// hostfile::FailureReason(). A folder made earlier is removed first.
int MakePrivateFolder(const char* target);

/// The path of the folder made last, ending in the host's folder separator, so that a file
/// name appended to it names a file inside; empty when there is none.
const char* PrivateFolderPath();

/// Removes every file in the private folder and then the folder; does nothing when there is
/// none. Safe to call again, and from a signal handler (POSIX: open, getdents64, unlinkat,
/// rmdir, close and nanosleep only). The caller closes the files in it first: a file system
/// that cannot remove an open file would keep it, and the folder with it. On a fatal signal
/// the folder's own handler closes them. Files still held open elsewhere may stay on Windows.
void RemovePrivateFolder();

/// Removes a closed file of the private folder, on POSIX on a thread of its own: freeing a
/// large file's pages takes about as long as copying it, so the removal overlaps what the
/// caller does next. Failures are left to RemovePrivateFolder.
void RemovePrivateFileSoon(const HostName& name);
/// Waits until every removal RemovePrivateFileSoon started has ended.
void WaitForPrivateFileRemovals();

/// Test seam, POSIX only: with `on`, the private folder's removals act as a file system that
/// cannot remove an open file (FUSE): a file this process holds open is renamed to
/// ".fuse_hidden" and a number instead, and stays.
void HideOpenFilesOnRemoval(bool on);

/// Removes the private folder when it goes out of scope, however the scope is left.
class PrivateFolderGuard {
 public:
  PrivateFolderGuard() = default;
  ~PrivateFolderGuard() {
    WaitForPrivateFileRemovals();
    RemovePrivateFolder();
  }
  PrivateFolderGuard(const PrivateFolderGuard&) = delete;
  PrivateFolderGuard& operator=(const PrivateFolderGuard&) = delete;
};

}  // namespace qorvel
