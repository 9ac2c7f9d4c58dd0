/*
 * Supplies the errors, file identities and replace refusal of the fault tests on POSIX; the
 * refusal is the inode's immutable flag, set through an ioctl and cleared when the object goes.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "support/host_faults.hpp"

namespace qorvel::testing {

namespace {

/// Sets or clears the immutable flag of `name`; false where that is refused.
bool SetImmutable(const std::string& name, bool set) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd == -1) return false;
  int flags = 0;
  // The flags are read first and written back with one bit changed, so the file's other flags
  // survive; when the read fails, nothing is written.
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = set ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return done;
}

}  // namespace

const std::vector<HostError>& InjectedHostErrors() {
  static const std::vector<HostError> errors = {
      {"EIO", EIO, {5, 101}, true}, {"ENOSPC", ENOSPC, {101}, true},  {"EACCES", EACCES, {5}},
      {"ENOENT", ENOENT, {2, 3}},   {"EOPNOTSUPP", EOPNOTSUPP, {95}},
  };
  return errors;
}

std::string FileIdentity(const std::string& name) {
  struct stat info;
  if (::stat(name.c_str(), &info) != 0) return "";
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

UnreplaceableFile::UnreplaceableFile(const std::string& name) : name_(name) {
  applied_ = SetImmutable(name_, true);
}

UnreplaceableFile::~UnreplaceableFile() {
  // An immutable file cannot be deleted either, so the flag must go before the folder holding it
  // is removed.
  if (applied_) SetImmutable(name_, false);
}

}  // namespace qorvel::testing
