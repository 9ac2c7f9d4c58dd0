// Work-file holds on POSIX: an open file description per held file carrying an OFD write
// lock (F_OFD_SETLK). OFD locks and flock, which LineFile takes on every open, do not meet
// on Linux, so this program's own opens of a held file go on as before, while another
// program's Split finds the lock. Both lock kinds of other programs count as a hold.

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/file.hpp"
#include "platform/host_error.hpp"
#include "platform/host_name.hpp"
#include "platform/line_file.hpp"
#include "platform/runtime_error.hpp"
#include "platform/work_file_hold.hpp"

namespace qorvel {
namespace {

/// `name` NUL-terminated for the system calls.
class SystemName {
 public:
  explicit SystemName(std::string_view name) : name_(HostName::FromCp866(name)) {}
  const char* get() const { return static_cast<const char*>(name_.host()); }

 private:
  HostName name_;
};

struct HeldFile {
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
  bool earlier = false;  ///< taken by a Split before the one now holding its files
};

HeldFile heldFiles[kMaxWorkFileHolds];

HeldFile* FindHold(const struct stat& info) {
  for (HeldFile& held : heldFiles) {
    if (held.fd != -1 && held.device == info.st_dev && held.inode == info.st_ino) return &held;
  }
  return nullptr;
}

bool IsHeld(const struct stat& info) { return FindHold(info) != nullptr; }

/// A file held already counts as held by the Split now holding.
bool RenewHold(const struct stat& info) {
  HeldFile* held = FindHold(info);
  if (held != nullptr) held->earlier = false;
  return held != nullptr;
}

HeldFile* FreeSlot() {
  for (HeldFile& held : heldFiles) {
    if (held.fd == -1) return &held;
  }
  return nullptr;
}

int OpenWithoutSideEffects(const char* name, int flags) {
  int fd;
  do fd = ::open(name, flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  while (fd == -1 && errno == EINTR);
  return fd;
}

/// The regular file at `name`, not followed through a link; false for anything else.
bool StatRegularFile(const char* name, struct stat& info) {
  return ::lstat(name, &info) == 0 && S_ISREG(info.st_mode);
}

/// True when a lock on `fd` meets another open file description's: an OFD or record lock,
/// or the flock of another program's LineFile.
bool LockedElsewhere(int fd) {
#ifdef F_OFD_GETLK
  struct flock probe = {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) return true;
#endif
  // Taken for a moment only; closing the descriptor lets go of it.
  return ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

/// Takes the hold's lock on `fd`; false when another program holds the file. A file system
/// without locks gives no hold, and nothing stands in the way.
bool LockAsHold(int fd, bool writable) {
#ifdef F_OFD_SETLK
  struct flock lock = {};
  lock.l_type = writable ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) return errno != EAGAIN && errno != EACCES;
#else
  (void)fd;
  (void)writable;
#endif
  return true;
}

void SetReason(Line& reason, int error) { reason.Assign(hostfile::HostErrorText(error)); }

}  // namespace

FileSameness CompareFiles(std::string_view a, std::string_view b) {
  struct stat first;
  struct stat second;
  if (::stat(SystemName(a).get(), &first) != 0 || ::stat(SystemName(b).get(), &second) != 0) {
    return FileSameness::kNotBothThere;
  }
  const bool same = first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  return same ? FileSameness::kSameFile : FileSameness::kDifferentFiles;
}

bool CanCreateWorkFile(std::string_view name, Line& reason) {
  const SystemName path(name);
  struct stat info;
  if (::lstat(path.get(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      SetReason(reason, EISDIR);
      return false;
    }
    if (!S_ISREG(info.st_mode)) {
      SetReason(reason, EEXIST);
      return false;
    }
    // The work file replaces this one by a rename, which its permission bits do not
    // stop; an immutable file refuses it (EPERM, even to root).
    if (::faccessat(AT_FDCWD, path.get(), W_OK, AT_EACCESS) != 0 && errno == EPERM) {
      SetReason(reason, errno);
      return false;
    }
  } else if (errno != ENOENT) {
    SetReason(reason, errno);  // a name too long, a loop of links
    return false;
  }
  // The work file is written beside its name and renamed in: the folder must take a new
  // file (not read-only, not immutable, open to this user).
  if (::faccessat(AT_FDCWD, ".", W_OK | X_OK, AT_EACCESS) != 0) {
    SetReason(reason, errno);
    return false;
  }
  return true;
}

bool WorkFileHeldElsewhere(std::string_view name) {
  return WorkFileHeldElsewhere(HostName::FromCp866(name));
}

bool WorkFileHeldElsewhere(const HostName& name) {
  const char* path = static_cast<const char*>(name.host());
  struct stat info;
  if (!StatRegularFile(path, info)) return false;
  if (IsHeld(info) || hostfile::IsHeldOpen(name)) return false;
  const int fd = OpenWithoutSideEffects(path, O_RDONLY);
  if (fd == -1) return false;
  const bool held = LockedElsewhere(fd);
  ::close(fd);
  return held;
}

// A rename replaces a file whoever has it open.
bool WorkFileOpenElsewhere(std::string_view) { return false; }

[[gnu::noinline]] void RemoveWorkFile(std::string_view name) {
  void* callSite = __builtin_return_address(0);
  const int code = hostfile::Remove(SystemName(name).get());
  if (code != result::kOk && code != result::kFileNotFound) RaiseRuntimeError(code, callSite);
}

bool HoldWorkFile(std::string_view name) {
  const SystemName path(name);
  struct stat info;
  if (!StatRegularFile(path.get(), info) || RenewHold(info)) return true;
  HeldFile* slot = FreeSlot();
  if (slot == nullptr) return true;
  // A write lock is refused while anyone else holds a lock, so two programs cannot both
  // take it; it needs a descriptor open for writing, which changes nothing in the file.
  bool writable = true;
  int fd = OpenWithoutSideEffects(path.get(), O_RDWR);
  if (fd == -1) {
    writable = false;
    fd = OpenWithoutSideEffects(path.get(), O_RDONLY);
  }
  if (fd == -1) return true;
  // The file found by name may have been replaced meanwhile: hold what was opened.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || RenewHold(info)) {
    ::close(fd);
    return true;
  }
  if (!LockAsHold(fd, writable)) {
    ::close(fd);
    return false;
  }
  *slot = {fd, info.st_dev, info.st_ino, false};
  return true;
}

void MarkWorkFileHoldsEarlier() {
  for (HeldFile& held : heldFiles) held.earlier = true;
}

void ReleaseEarlierWorkFileHolds() {
  for (HeldFile& held : heldFiles) {
    if (held.fd == -1 || !held.earlier) continue;
    ::close(held.fd);
    held = HeldFile{};
  }
}

void ReleaseWorkFileHolds() {
  MarkWorkFileHoldsEarlier();
  ReleaseEarlierWorkFileHolds();
}

}  // namespace qorvel
