#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file.hpp"
#include "platform/host_name.hpp"

// What tells a file that nobody changed, and putting a read file back at its start. One
// pair of implementations, file_state_posix.cpp and file_state_windows.cpp; result codes as in
// file.hpp.

namespace qorvel::hostfile {

/// What tells one state of a file from any later one: device, inode, size, modification
/// and change time. A default Identity (all zero) matches no file.
struct Identity {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modified = 0;  ///< nanoseconds
  int64_t changed = 0;   ///< nanoseconds
  bool Known() const { return inode != 0 || device != 0; }
  friend bool operator==(const Identity&, const Identity&) = default;
};

/// True when both are known and name one file, whatever its state: the same device and inode.
inline bool SameFile(const Identity& a, const Identity& b) {
  return a.Known() && a.device == b.device && a.inode == b.inode;
}

/// The identity of the open file; a default one when the host cannot tell.
Identity IdentityOf(Handle handle);
/// The identity of the file at `name`; a default one when there is none.
Identity IdentityOfName(const HostName& name);

/// True where IdentityOf tells a file's states apart (both hosts do). Elsewhere no work file
/// would ever be known unchanged, and checking each one before passing it on in whole blocks
/// would gain nothing over reading it line by line.
bool TellsFileStates();
/// Puts the read position of `handle` back to the file's start.
int SeekToStart(Handle handle);

}  // namespace qorvel::hostfile
