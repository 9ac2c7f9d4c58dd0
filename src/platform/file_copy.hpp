#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file.hpp"
#include "platform/host_name.hpp"

// Host primitives for passing whole files along: a copy from one open file to another
// inside the kernel, and what tells a file that nobody changed. One pair of
// implementations, file_copy_posix.cpp and file_copy_windows.cpp; result codes as in file.hpp.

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

/// The identity of the open file; a default one when the host cannot tell.
Identity IdentityOf(Handle handle);
/// The identity of the file at `name`; a default one when there is none.
Identity IdentityOfName(const HostName& name);

/// True where CopyAcross copies inside the kernel; elsewhere it is a read/write loop and
/// passing a file through it gains nothing over reading it line by line.
bool CopiesInKernel();
/// Copies up to `maxBytes` from the read position of `from` to the write position of `to`,
/// through `buffer` (`capacity` bytes) where the kernel refuses. `copied` is 0 at the end.
int CopyAcross(Handle from, Handle to, std::size_t maxBytes, char* buffer, std::size_t capacity,
               std::size_t& copied);
/// Puts the read position of `handle` back to the file's start.
int SeekToStart(Handle handle);

}  // namespace qorvel::hostfile
