// File identities and rewinding on POSIX hosts.

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_state.hpp"
#include "platform/result_codes.hpp"

namespace qorvel::hostfile {
namespace {

int AsDescriptor(Handle handle) { return static_cast<int>(handle.value); }

Identity IdentityFrom(const struct stat& info) {
  // The 64-bit constant keeps the product 64-bit even where time_t is narrower: 2 s and 5 ns
  // become 2000000005.
  constexpr int64_t kNanoseconds = 1000000000;
  return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
          static_cast<uint64_t>(info.st_size),
          info.st_mtim.tv_sec * kNanoseconds + info.st_mtim.tv_nsec,
          info.st_ctim.tv_sec * kNanoseconds + info.st_ctim.tv_nsec};
}

}  // namespace

Identity IdentityOf(Handle handle) {
  struct stat info;
  // A failed fstat leaves info unset, so it is read only after success.
  return ::fstat(AsDescriptor(handle), &info) == 0 ? IdentityFrom(info) : Identity{};
}

Identity IdentityOfName(const HostName& name) {
  struct stat info;
  const auto* path = static_cast<const char*>(name.host());
  // An unusable name never reaches stat. Links are followed, so a link yields its target's
  // identity, comparable with IdentityOf on the opened file.
  return name.usable() && ::stat(path, &info) == 0 ? IdentityFrom(info) : Identity{};
}

bool TellsFileStates() { return true; }

int SeekToStart(Handle handle) {
  // lseek returns the new offset, so 0 means success; a pipe gives -1 and ESPIPE.
  return ::lseek(AsDescriptor(handle), 0, SEEK_SET) == 0 ? result::kOk : errno;
}

}  // namespace qorvel::hostfile
