#pragma once

#include <cstddef>
#include <cstdint>

// Host file primitives under LineFile: one pair of implementations, file_posix.cpp and
// file_windows.cpp. Every function returns a LineFile result code: 0 for success, else the
// host error mapped (missing file 2, missing directory 3, access refused, a directory or a
// file held open elsewhere 5, disk full or I/O error on writing 101, a name the file
// system refuses 123, otherwise the host's own number). Names are NUL-terminated; a name
// that held a NUL byte never gets here (LineFile refuses it with 123).

namespace qorvel::hostfile {

/// An open host file; `value` is a file descriptor or a HANDLE.
struct Handle {
  intptr_t value = -1;
  bool IsOpen() const { return value != -1; }
};

/// Opens an existing regular file for reading, exclusively: refused with 5 while this
/// program or another process holds it, and for anything but a regular file.
int OpenForReading(const char* name, Handle& handle);
/// Creates or empties a file for writing, exclusively.
int OpenForWriting(const char* name, Handle& handle);
/// Creates a new temporary file for writing in the directory of `target` (a symbolic
/// link is followed to its final target first). On success `resolvedTarget` holds the
/// path the temporary file will replace and `temporaryName` the new file's path.
int CreateTemporaryBeside(const char* target, Handle& handle, char* temporaryName,
                          char* resolvedTarget, std::size_t capacity);
/// Reads up to `capacity` bytes; `got` is 0 at the end of the file.
int Read(Handle handle, char* buffer, std::size_t capacity, std::size_t& got);
/// Writes all `size` bytes.
int Write(Handle handle, const char* data, std::size_t size);
/// Forces written data to the disk.
int Sync(Handle handle);
/// The file's size in bytes (0 when unknown).
std::size_t Size(Handle handle);
/// Gives the file at `temporaryName` the permissions of `target`, then renames it over
/// `target` atomically. `handle` is the open temporary file, which stays open.
int ReplaceWith(Handle handle, const char* temporaryName, const char* target);
/// Releases the file (and this program's hold on it); `handle` is closed afterwards.
int Close(Handle& handle);
/// Deletes a file.
int Remove(const char* name);
/// True when this program holds the file at `name` open through some LineFile.
bool IsHeldOpen(const char* name);

}  // namespace qorvel::hostfile
