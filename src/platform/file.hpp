#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/host_name.hpp"

// Host file primitives under LineFile: one pair of implementations, file_posix.cpp and
// file_windows.cpp. Every function returns a LineFile result code: 0 for success, else the
// host error mapped (missing file 2, missing directory 3, access refused, a directory or a
// file held open elsewhere 5, disk full or I/O error on writing 101, a name the file
// system refuses 123, otherwise the host's own number). Names come as HostNames; the
// `const char*` forms take the host's own bytes.

namespace qorvel::hostfile {

/// An open host file; `value` is a file descriptor or a HANDLE.
struct Handle {
  intptr_t value = -1;
  bool IsOpen() const { return value != -1; }
};

/// What a commit could not carry from the file it replaced over to the new one; every part
/// is empty where all was carried (or the host says nothing of it). Users and groups stand
/// as the host names them, else as their numbers.
struct NotCarried {
  static constexpr std::size_t kNameBytes = 64;
  static constexpr std::size_t kListBytes = 512;
  char owner[kNameBytes] = {};  ///< the old file's owner, when the new one has another
  char newOwner[kNameBytes] = {};
  char group[kNameBytes] = {};  ///< the old file's group, when the new one is in another
  char newGroup[kNameBytes] = {};
  bool accessAcl = false;  ///< the access ACL
  /// The other extended attributes, ", " between them.
  char attributes[kListBytes] = {};
  /// Inode flags, in the letters lsattr shows ("dA").
  char flags[kNameBytes] = {};
  bool Any() const {
    return owner[0] != '\0' || group[0] != '\0' || accessAcl || attributes[0] != '\0' ||
           flags[0] != '\0';
  }
};

/// A file being written to take the place of a target once complete. Filled by
/// BeginReplacement; the paths are in the host's form.
struct Replacement {
  static constexpr std::size_t kPathBytes = 8192;
  /// The target's old file, when the LineFile held it: kept open through the rename and
  /// released by CloseReplaced, so that freeing its blocks happens later.
  Handle replaced;
  /// The file has no name yet (Linux O_TMPFILE) and vanishes with the process.
  bool anonymous = false;
  /// An existing file is replaced (a new name needs no sync before it appears).
  bool targetExisted = false;
  /// Filled by CommitReplacement.
  NotCarried notCarried;
  alignas(8) char temporary[kPathBytes] = {};
  alignas(8) char target[kPathBytes] = {};
};

/// Opens an existing regular file for reading, exclusively: refused with 5 while this
/// program or another process holds it, and for anything but a regular file.
int OpenForReading(const HostName& name, Handle& handle);
/// Like OpenForReading, but shares the file with the other processes that read it so: the
/// hold keeps out exclusive opens only, and only an exclusive hold keeps it out.
int OpenForSharedReading(const HostName& name, Handle& handle);
/// Creates or empties a file for writing, exclusively.
int OpenForWriting(const HostName& name, Handle& handle);

/// Starts replacing `target` (a symbolic link is followed to its final target): checks
/// that the target can be replaced (writable, not read-only, not immutable), then makes a
/// new file beside it, open for writing in `handle`, in the way that leaves least behind a
/// killed process. `own` is the caller's open handle on the target, if any: it does not
/// count as another holder. A target with several hard links is replaced like any other.
int BeginReplacement(const HostName& target, Handle own, Replacement& replacement, Handle& handle);
/// What BeginReplacement would refuse, found before anything is made: its checks, and a
/// folder that takes no new file. `own` as there.
int CheckReplaceable(const HostName& target, Handle own);
/// The part of CheckReplaceable that concerns the folder of `target` alone (a symbolic link
/// followed): one that takes no new file, or lets none be renamed into place. 0 when it takes
/// one, whatever stands in the way of replacing `target` itself.
int CheckFolderTakesNewFile(const HostName& target);
/// Makes a new file, open for writing and reading, in the folder of `beside` (a symbolic
/// link followed to its final target): one that no other program reaches and that vanishes
/// when it is closed or the process ends, however it ends. Linux gives it no name
/// (O_TMPFILE), Windows a fresh one that goes with its handle (delete on close). Where the
/// host or the file system makes no such file, `unsupported` is set and nothing is made.
int CreateUnnamed(const HostName& beside, Handle& handle, bool& unsupported);
/// True when a commit with `synced` forces the data to the disk: an existing target replaced.
inline bool SyncsOnCommit(const Replacement& replacement, bool synced) {
  return synced && replacement.targetExisted;
}
/// Puts the complete file `handle` in the target's place, keeping the target's
/// permissions, owner, extended attributes and inode flags where the host lets it; what it
/// cannot keep goes to `replacement.notCarried`, and does not stop the commit. With `synced`, its
/// data reaches the disk first and the rename afterwards, where an existing file is replaced.
/// `handle` stays open, now on the target.
int CommitReplacement(Handle handle, Replacement& replacement, bool synced);
/// Closes and removes an uncommitted replacement file.
void DropReplacement(Handle& handle, Replacement& replacement);
/// Releases the target's old file that a commit left held (no effect when there is none).
void CloseReplaced(Replacement& replacement);

/// Reads up to `capacity` bytes; `got` is 0 at the end of the file.
int Read(Handle handle, char* buffer, std::size_t capacity, std::size_t& got);
/// Writes all `size` bytes.
int Write(Handle handle, const char* data, std::size_t size);
/// Forces written data to the disk.
int Sync(Handle handle);
/// Asks the host to start writing `size` bytes from `offset` to the disk without waiting,
/// so that a later Sync waits for less. Advisory: a failure shows at the Sync, and a host
/// without such a request does nothing.
void StartWriteback(Handle handle, std::size_t offset, std::size_t size);
/// The file's size in bytes (0 when unknown).
std::size_t Size(Handle handle);
/// Releases the file (and this program's hold on it); `handle` is closed afterwards.
int Close(Handle& handle);
/// Deletes a file.
int Remove(const char* name);
/// True when this program holds the file at `name` open through some LineFile.
bool IsHeldOpen(const HostName& name);
bool IsHeldOpen(const char* name);
/// How many files this program can hold open at once; an open beyond them is refused
/// (Too many open files) whatever the host would allow.
long HoldCapacity();

/// The host's text for the last failure a primitive reported ("Permission denied").
const char* FailureReason();
/// Sets the text FailureReason gives, for failures found above the host calls.
void SetFailureReason(const char* reason);

}  // namespace qorvel::hostfile
