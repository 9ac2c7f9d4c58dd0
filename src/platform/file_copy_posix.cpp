// File copies inside the kernel and file identities on POSIX hosts.

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/file_copy.hpp"
#include "platform/line_file.hpp"

namespace qorvel::hostfile {
namespace {

// Asks the kernel to copy between two descriptors and falls back to Read and Write through the
// caller's buffer when it declines. Both routes move the descriptors' own positions, so a caller
// repeats the call until `copied` is 0; one call may move less than `maxBytes`. Identities come
// from stat results, by handle or by name, and compare with ==.
int AsDescriptor(Handle handle) { return static_cast<int>(handle.value); }

Identity IdentityFrom(const struct stat& info) {
  // Seconds and nanoseconds join into one count: 2 s and 5 ns give 2000000005.
  constexpr int64_t kNanoseconds = 1000000000;
  return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
          static_cast<uint64_t>(info.st_size),
          info.st_mtim.tv_sec * kNanoseconds + info.st_mtim.tv_nsec,
          info.st_ctim.tv_sec * kNanoseconds + info.st_ctim.tv_nsec};
}

/// Errors with which the kernel declines to copy between these two files (across file
/// systems, or for files it cannot copy itself): the bytes then go through user space.
bool KernelDeclines(int error) {
  // EBADF also comes from a target opened for appending; a descriptor that is really bad fails
  // again in Read or Write, which reports it.
  return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
         error == EBADF || error == EPERM;
}

int WriteError(int error) {
  if (error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO) {
    return result::kDiskWriteError;
  }
  return error;
}

int CopyThroughBuffer(Handle from, Handle to, std::size_t maxBytes, char* buffer,
                      std::size_t capacity, std::size_t& copied) {
  if (const int code = Read(from, buffer, std::min(maxBytes, capacity), copied); code != 0) {
    return code;
  }
  // If Write fails, `copied` still holds the bytes read, so it counts only with kOk.
  return copied == 0 ? result::kOk : Write(to, buffer, copied);
}

}  // namespace

Identity IdentityOf(Handle handle) {
  struct stat info;
  return ::fstat(AsDescriptor(handle), &info) == 0 ? IdentityFrom(info) : Identity{};
}

Identity IdentityOfName(const HostName& name) {
  struct stat info;
  const auto* path = static_cast<const char*>(name.host());
  return name.usable() && ::stat(path, &info) == 0 ? IdentityFrom(info) : Identity{};
}

bool CopiesInKernel() { return true; }

int CopyAcross(Handle from, Handle to, std::size_t maxBytes, char* buffer, std::size_t capacity,
               std::size_t& copied) {
  copied = 0;
  ssize_t put;
  do {
    put = ::copy_file_range(AsDescriptor(from), nullptr, AsDescriptor(to), nullptr, maxBytes, 0);
  } while (put == -1 && errno == EINTR);
  if (put >= 0) {
    copied = static_cast<std::size_t>(put);
    return result::kOk;
  }
  // A failed call has moved neither position, so the buffer loop starts at the same bytes.
  if (KernelDeclines(errno)) return CopyThroughBuffer(from, to, maxBytes, buffer, capacity, copied);
  return WriteError(errno);
}

int SeekToStart(Handle handle) {
  return ::lseek(AsDescriptor(handle), 0, SEEK_SET) == 0 ? result::kOk : errno;
}

}  // namespace qorvel::hostfile
