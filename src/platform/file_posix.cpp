// POSIX file primitives under LineFile: descriptors opened O_CLOEXEC, exclusive holds,
// error numbers mapped onto LineFile result codes.
//
// Exclusive use. Within this program a table of the (device, inode) pairs its LineFiles
// hold refuses a second open. Other processes are kept out with flock(LOCK_EX | LOCK_NB)
// taken on every open, for readers and writers alike: flock works on read-only
// descriptors, is tied to the open file description (so it lasts exactly as long as the
// handle) and is taken atomically, so of two processes opening the same file for reading
// or writing one gets code 5. A shared read takes flock(LOCK_SH | LOCK_NB) instead, which
// stands beside other shared holds and keeps out, and is kept out by, the exclusive ones.
// A file system that cannot lock (flock answers neither success nor "held") is used
// without the lock; the table still guards this program.

#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "platform/fault_injection.hpp"
#include "platform/file.hpp"
#include "platform/host_error.hpp"
#include "platform/result_codes.hpp"
#include "platform/signal_cleanup.hpp"

namespace qorvel::hostfile {
namespace {

// ---------------------------------------------------------------------------------------
// System calls. Every call this file makes goes through one of these wrappers, so that
// a test can make a chosen one fail. Each returns what the system call returns (-1 with
// errno set on failure); EINTR is retried where the call can be repeated safely.

long operationCount = 0;
long faultAt = 0;  // the operation that fails; 0 (never reached) when none is armed
int faultError = 0;

/// Counts one file operation; true, with errno set, when it is the one to fail.
bool FaultInjected() {
  if (++operationCount != faultAt) return false;
  errno = faultError;
  return true;
}

int SysOpen(const char* name, int flags, mode_t mode = 0) {
  if (FaultInjected()) return -1;
  int fd;
  do fd = ::open(name, flags | O_CLOEXEC, mode);
  while (fd == -1 && errno == EINTR);
  return fd;
}

ssize_t SysRead(int fd, char* buffer, size_t capacity) {
  if (FaultInjected()) return -1;
  ssize_t got;
  do got = ::read(fd, buffer, capacity);
  while (got == -1 && errno == EINTR);
  return got;
}

ssize_t SysWrite(int fd, const char* data, size_t size) {
  if (FaultInjected()) return -1;
  ssize_t put;
  do put = ::write(fd, data, size);
  while (put == -1 && errno == EINTR);
  return put;
}

int SysFsync(int fd) { return FaultInjected() ? -1 : ::fsync(fd); }
int SysSyncFileRange(int fd, off_t offset, off_t size) {
  return FaultInjected() ? -1 : ::sync_file_range(fd, offset, size, SYNC_FILE_RANGE_WRITE);
}
int SysClose(int fd) {
  // An injected failure still releases the descriptor, as a real failing close does.
  if (FaultInjected()) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return ::close(fd);
}
int SysFstat(int fd, struct stat& info) { return FaultInjected() ? -1 : ::fstat(fd, &info); }
int SysStat(const char* name, struct stat& info) {
  return FaultInjected() ? -1 : ::stat(name, &info);
}
int SysLstat(const char* name, struct stat& info) {
  return FaultInjected() ? -1 : ::lstat(name, &info);
}
int SysFlock(int fd, int operation) { return FaultInjected() ? -1 : ::flock(fd, operation); }
int SysFtruncate(int fd, off_t size) { return FaultInjected() ? -1 : ::ftruncate(fd, size); }
int SysFchmod(int fd, mode_t mode) { return FaultInjected() ? -1 : ::fchmod(fd, mode); }
int SysFchown(int fd, uid_t owner, gid_t group) {
  return FaultInjected() ? -1 : ::fchown(fd, owner, group);
}
int SysRename(const char* from, const char* to) {
  return FaultInjected() ? -1 : ::rename(from, to);
}
int SysUnlink(const char* name) { return FaultInjected() ? -1 : ::unlink(name); }
int SysMkostemp(char* pattern) { return FaultInjected() ? -1 : ::mkostemp(pattern, O_CLOEXEC); }

int SysAccess(const char* name, int mode) {
  return FaultInjected() ? -1 : ::faccessat(AT_FDCWD, name, mode, AT_EACCESS);
}
int SysGetFlags(int fd, int& flags) {
  return FaultInjected() ? -1 : ::ioctl(fd, FS_IOC_GETFLAGS, &flags);
}
int SysSetFlags(int fd, int flags) {
  return FaultInjected() ? -1 : ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
}
int SysLinkat(int fromDirectory, const char* from, const char* to, int flags) {
  return FaultInjected() ? -1 : ::linkat(fromDirectory, from, AT_FDCWD, to, flags);
}
ssize_t SysListxattr(const char* name, char* list, size_t capacity) {
  return FaultInjected() ? -1 : ::listxattr(name, list, capacity);
}
ssize_t SysGetxattr(const char* name, const char* attribute, char* value, size_t capacity) {
  return FaultInjected() ? -1 : ::getxattr(name, attribute, value, capacity);
}
int SysFsetxattr(int fd, const char* attribute, const char* value, size_t size) {
  return FaultInjected() ? -1 : ::fsetxattr(fd, attribute, value, size, 0);
}
ssize_t SysFgetxattr(int fd, const char* attribute, char* value, size_t capacity) {
  return FaultInjected() ? -1 : ::fgetxattr(fd, attribute, value, capacity);
}
int SysFremovexattr(int fd, const char* attribute) {
  return FaultInjected() ? -1 : ::fremovexattr(fd, attribute);
}

ssize_t SysReadlink(const char* name, char* buffer, size_t capacity) {
  return FaultInjected() ? -1 : ::readlink(name, buffer, capacity);
}

mode_t SysCurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// ---------------------------------------------------------------------------------------
// Error mapping.

/// The text of the last failure, for messages that name the cause.
char failureReason[128] = "";

void SetReason(const char* reason) {
  std::snprintf(failureReason, sizeof failureReason, "%s", reason);
}

/// True when the directory part of `name` (everything before its last "/") does not
/// exist as a directory: a missing file is then a missing path.
bool DirectoryPartMissing(const char* name) {
  const char* slash = std::strrchr(name, '/');
  if (slash == nullptr || slash == name) return false;
  char directory[PATH_MAX];
  const size_t length = static_cast<size_t>(slash - name);
  if (length >= sizeof directory) return true;
  std::memcpy(directory, name, length);
  directory[length] = '\0';
  struct stat info;
  return SysStat(directory, info) != 0 || !S_ISDIR(info.st_mode);
}

/// The LineFile result code for `error`, met while opening or using `name` (may be null).
int MapError(int error, const char* name, bool writing) {
  SetReason(HostErrorText(error));
  switch (error) {
    case ENOENT:
      return name != nullptr && DirectoryPartMissing(name) ? result::kPathNotFound
                                                           : result::kFileNotFound;
    case ENOTDIR:
      return result::kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
    case EWOULDBLOCK:
    case ENXIO:  // a FIFO or device without its other end
      return result::kAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:  // past the file-size limit
      return result::kDiskWriteError;
    case EIO:
      return writing ? result::kDiskWriteError : EIO;
    case ENAMETOOLONG:
      return result::kInvalidName;
    default:
      return error;
  }
}

// ---------------------------------------------------------------------------------------
// The files this program holds. Fixed slots: the program allocates nothing while it runs.
// The screen opens a handful of files at a time; a --regroup holds a work file for each
// texture of its brush, as many as the usual limit on open files allows.

struct Hold {
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
  bool unnamed = false;  ///< made by CreateUnnamed: its last close frees its blocks
  int lock = LOCK_EX;    ///< the other-process lock taken on it
};

constexpr int kMaxHolds = 1024;
Hold holds[kMaxHolds];

bool IsHeld(dev_t device, ino_t inode) {
  for (const Hold& hold : holds) {
    if (hold.fd != -1 && hold.device == device && hold.inode == inode) return true;
  }
  return false;
}

bool AddHold(int fd, const struct stat& info, int lock) {
  for (Hold& hold : holds) {
    if (hold.fd == -1) {
      hold = {fd, info.st_dev, info.st_ino, false, lock};
      return true;
    }
  }
  return false;
}

/// The other-process lock this program took on `fd`; LOCK_EX where it holds none on it.
int LockOf(int fd) {
  for (const Hold& hold : holds) {
    if (fd != -1 && hold.fd == fd) return hold.lock;
  }
  return LOCK_EX;
}

void MarkUnnamed(int fd) {
  for (Hold& hold : holds) {
    if (hold.fd == fd) hold.unnamed = true;
  }
}

bool IsUnnamed(int fd) {
  for (const Hold& hold : holds) {
    if (hold.fd == fd) return hold.unnamed;
  }
  return false;
}

/// Closes the unnamed file `fd` on a thread of its own: its last close frees its blocks,
/// which takes about as long as writing them, so that overlaps what the caller does next.
/// The operation is counted here, so the count of a run does not depend on the thread.
int CloseUnnamedSoon(int fd) {
  if (FaultInjected()) {
    const int error = errno;
    ::close(fd);
    return MapError(error, nullptr, true);
  }
  try {
    std::thread([fd] { ::close(fd); }).detach();
  } catch (const std::system_error&) {
    ::close(fd);
  }
  return 0;
}

void DropHold(int fd) {
  for (Hold& hold : holds) {
    if (hold.fd == fd) hold = Hold{};
  }
}

/// Takes the other-process lock `operation` (LOCK_EX or LOCK_SH) on `fd`: 0, or the error
/// number of a lock held elsewhere that keeps it out.
int Lock(int fd, int operation) {
  if (SysFlock(fd, operation | LOCK_NB) == 0) return 0;
  if (errno == EWOULDBLOCK) return EWOULDBLOCK;
  return 0;  // no locking on this file system
}

/// Makes a freshly opened `fd` this program's hold on a regular file, with the
/// other-process lock `lock`; closes it and returns the result code when that is refused.
/// `writing` maps an I/O error as one met on writing.
int TakeHold(int fd, const char* name, bool writing, int lock = LOCK_EX) {
  struct stat info;
  int code = 0;
  if (SysFstat(fd, info) != 0) {
    code = MapError(errno, name, writing);
  } else if (!S_ISREG(info.st_mode)) {
    SetReason("Not a regular file");
    code = result::kAccessDenied;
  } else if (IsHeld(info.st_dev, info.st_ino)) {
    SetReason("File is in use by this program");
    code = result::kAccessDenied;
  } else if (const int error = Lock(fd, lock); error != 0) {
    code = MapError(error, name, false);
    SetReason("File is in use by another program");
  } else if (!AddHold(fd, info, lock)) {
    SetReason(HostErrorText(EMFILE));
    code = EMFILE;
  }
  if (code != 0) SysClose(fd);
  return code;
}

/// 5 when `name` exists and is not a regular file, so that nothing else is ever opened
/// (opening a device can have effects of its own); 0 otherwise.
int RefuseNonRegularFile(const char* name) {
  struct stat info;
  if (SysStat(name, info) == 0 && !S_ISREG(info.st_mode)) {
    SetReason(S_ISDIR(info.st_mode) ? HostErrorText(EISDIR) : "Not a regular file");
    return result::kAccessDenied;
  }
  return 0;
}

/// Copies `text` into `out` of `capacity` bytes; false when it does not fit.
bool CopyName(char* out, size_t capacity, const char* text, size_t length) {
  if (length >= capacity) return false;
  std::memcpy(out, text, length);
  out[length] = '\0';
  return true;
}

// ---------------------------------------------------------------------------------------
// Named temporary files not yet renamed over their targets. A signal that kills the
// program removes them (through the terminal's signal cleanup), so none stays beside a
// source. Fixed slots of NUL-terminated paths: the cleanup runs in a signal handler. Eight
// work files and a save may be pending at once.

struct PendingTemporary {
  volatile sig_atomic_t inUse = 0;
  char path[PATH_MAX] = {};
};

constexpr int kMaxPending = 16;
PendingTemporary pendingTemporaries[kMaxPending];

/// Async-signal-safe: only unlink(2).
void RemovePendingTemporaries() {
  for (const PendingTemporary& pending : pendingTemporaries) {
    if (pending.inUse) ::unlink(pending.path);
  }
}

void RememberTemporary(const char* path) {
  for (PendingTemporary& pending : pendingTemporaries) {
    if (pending.inUse || !CopyName(pending.path, sizeof pending.path, path, std::strlen(path))) {
      continue;
    }
    pending.inUse = 1;
    SetSignalCleanup(RemovePendingTemporaries);
    return;
  }
}

void ForgetTemporary(const char* path) {
  for (PendingTemporary& pending : pendingTemporaries) {
    if (pending.inUse && std::strcmp(pending.path, path) == 0) pending.inUse = 0;
  }
}

/// 123, for a path longer than the host takes.
int NameTooLong() {
  SetReason(HostErrorText(ENAMETOOLONG));
  return result::kInvalidName;
}

/// Follows `name` through symbolic links to the path they finally name (which need not
/// exist yet). Relative link contents are taken against the link's directory.
int ResolveLinks(const char* name, char* resolved, size_t capacity) {
  if (!CopyName(resolved, capacity, name, std::strlen(name))) return NameTooLong();
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info;
    if (SysLstat(resolved, info) != 0 || !S_ISLNK(info.st_mode)) return 0;
    char link[PATH_MAX];
    const ssize_t length = SysReadlink(resolved, link, sizeof link - 1);
    if (length < 0) return MapError(errno, resolved, false);
    link[length] = '\0';
    const char* slash = std::strrchr(resolved, '/');
    const size_t keep = link[0] == '/' || slash == nullptr ? 0 : slash - resolved + 1;
    if (keep + length >= capacity) return NameTooLong();
    std::memmove(resolved + keep, link, static_cast<size_t>(length) + 1);
  }
  SetReason(HostErrorText(ELOOP));
  return ELOOP;
}

/// 5 when another process holds `name` for its own (its exclusive lock can be probed), else
/// 0. Shared reads stand in no replacement's way: the readers read on in the old file.
int RefuseHeldElsewhere(const char* name) {
  const int fd = SysOpen(name, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd == -1) return 0;
  const int error = Lock(fd, LOCK_SH);
  SysClose(fd);
  if (error == 0) return 0;
  SetReason("File is in use by another program");
  return result::kAccessDenied;
}

/// The directory part of `path` ("." when it has none), NUL-terminated in `directory`.
bool DirectoryOf(const char* path, char* directory, size_t capacity) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) return CopyName(directory, capacity, ".", 1);
  const size_t length = slash == path ? 1 : static_cast<size_t>(slash - path);
  return CopyName(directory, capacity, path, length);
}

/// Fills the six X's that end `pattern` with letters that differ from call to call.
void FillRandomPart(char* pattern) {
  static unsigned long counter = 0;
  struct timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  unsigned long value = static_cast<unsigned long>(now.tv_nsec) ^
                        (static_cast<unsigned long>(::getpid()) << 20) ^ (++counter * 2654435761u);
  constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  char* at = pattern + std::strlen(pattern) - 6;
  for (int i = 0; i < 6; ++i, value /= 36) at[i] = kLetters[value % 36];
}

/// "DIRECTORY/.qorvel-XXXXXX" for the directory of `target`: a short name of its own, so a
/// long target name never makes it too long.
bool TemporaryPattern(const char* target, char* pattern, size_t capacity) {
  char directory[PATH_MAX];
  if (!DirectoryOf(target, directory, sizeof directory)) return false;
  const int length = std::snprintf(pattern, capacity, "%s/.qorvel-XXXXXX", directory);
  return length > 0 && static_cast<size_t>(length) < capacity;
}

/// The immutable or append-only flag of the open `fd`, with `what` ("File", "Folder")
/// naming it in the reason: 5 when one is set, else 0. File systems without flags have none.
int RefuseFlagged(int fd, const char* what) {
  int flags = 0;
  if (SysGetFlags(fd, flags) != 0) return 0;
  const char* obstacle = (flags & FS_IMMUTABLE_FL) != 0 ? "immutable"
                         : (flags & FS_APPEND_FL) != 0  ? "append-only"
                                                        : nullptr;
  if (obstacle == nullptr) return 0;
  char reason[64];
  std::snprintf(reason, sizeof reason, "%s is %s", what, obstacle);
  SetReason(reason);
  return result::kAccessDenied;
}

/// The obstacle to putting a new file in the place of `target`: a folder that is immutable
/// or append-only (a file could be made there but never renamed or removed again), an
/// existing target that is immutable, append-only or not writable. 0 when there is none.
/// `own` is the caller's open descriptor on the target, or -1.
int RefuseUnreplaceable(const char* target, bool exists, int own) {
  char directory[PATH_MAX];
  if (!DirectoryOf(target, directory, sizeof directory)) return NameTooLong();
  // Flags are read through a descriptor; where none can be had (a folder or file this user
  // may not read), making and renaming the file tell what stands in the way.
  int code = 0;
  if (const int folder = SysOpen(directory, O_RDONLY | O_DIRECTORY); folder != -1) {
    code = RefuseFlagged(folder, "Folder");
    SysClose(folder);
  }
  if (code != 0 || !exists) return code;
  const int fd = own != -1 ? own : SysOpen(target, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd != -1) code = RefuseFlagged(fd, "File");
  if (fd != -1 && fd != own) SysClose(fd);
  if (code == 0 && SysAccess(target, W_OK) != 0) code = MapError(errno, target, true);
  return code;
}

/// What stands in the way of replacing the existing `target` (with status `info`): a hold
/// of another LineFile or process, or what RefuseUnreplaceable finds. `ownFd` is the
/// caller's descriptor on the target, or -1: its hold is the lock another process meets.
int RefuseExistingTarget(const char* target, const struct stat& info, int ownFd) {
  struct stat ownInfo;
  const bool isOwn = ownFd != -1 && SysFstat(ownFd, ownInfo) == 0 &&
                     ownInfo.st_dev == info.st_dev && ownInfo.st_ino == info.st_ino;
  if (!isOwn) {
    if (IsHeld(info.st_dev, info.st_ino)) {
      SetReason("File is in use by this program");
      return result::kAccessDenied;
    }
    if (const int code = RefuseHeldElsewhere(target); code != 0) return code;
  }
  return RefuseUnreplaceable(target, true, isOwn ? ownFd : -1);
}

/// Makes the new file in the directory of `target`: nameless (O_TMPFILE) where the file
/// system can, else under a fresh name of its own.
int CreateReplacementFile(Replacement& replacement, int& fd) {
  if (!TemporaryPattern(replacement.target, replacement.temporary, sizeof replacement.temporary)) {
    return NameTooLong();
  }
  char directory[PATH_MAX];
  DirectoryOf(replacement.target, directory, sizeof directory);
  fd = SysOpen(directory, O_TMPFILE | O_WRONLY, 0600);
  if (fd != -1) {
    replacement.anonymous = true;
    return 0;
  }
  // Refusals of O_TMPFILE itself: the file system or the kernel lacks it.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    return MapError(errno, replacement.target, true);
  }
  replacement.anonymous = false;
  fd = SysMkostemp(replacement.temporary);
  if (fd == -1) return MapError(errno, replacement.temporary, true);
  RememberTemporary(replacement.temporary);
  return 0;
}

/// Empties `fd`, unless it is empty already: ext4 takes a truncation to zero for a file
/// rewritten in place and writes the file out on its close (45 ms per 128 MiB here), which a
/// new file does not need.
int EmptyFile(int fd) {
  struct stat info;
  if (SysFstat(fd, info) == 0 && info.st_size == 0) return 0;
  return SysFtruncate(fd, 0);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The primitives.

namespace {

/// Opens `hostName` for reading with the other-process lock `lock`.
int OpenHeldForReading(const HostName& hostName, int lock, Handle& handle) {
  const auto* name = static_cast<const char*>(hostName.host());
  if (const int code = RefuseNonRegularFile(name); code != 0) return code;
  const int fd = SysOpen(name, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd == -1) return MapError(errno, name, false);
  if (const int code = TakeHold(fd, name, false, lock); code != 0) return code;
  handle.value = fd;
  return 0;
}

}  // namespace

int OpenForReading(const HostName& hostName, Handle& handle) {
  return OpenHeldForReading(hostName, LOCK_EX, handle);
}

int OpenForSharedReading(const HostName& hostName, Handle& handle) {
  return OpenHeldForReading(hostName, LOCK_SH, handle);
}

int OpenForWriting(const HostName& hostName, Handle& handle) {
  const auto* name = static_cast<const char*>(hostName.host());
  if (const int code = RefuseNonRegularFile(name); code != 0) return code;
  // No O_TRUNC: the file is emptied only once this program holds it.
  const int fd = SysOpen(name, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY, 0666);
  if (fd == -1) return MapError(errno, name, true);
  if (const int code = TakeHold(fd, name, true); code != 0) return code;
  if (EmptyFile(fd) != 0) {
    const int code = MapError(errno, name, true);
    DropHold(fd);
    SysClose(fd);
    return code;
  }
  handle.value = fd;
  return 0;
}

namespace {

/// What stands in the way of replacing `target`, resolved into `resolved` (`capacity` bytes);
/// `exists` tells whether there is a file to replace. `own` as for BeginReplacement.
int RefuseReplacing(const HostName& target, Handle own, char* resolved, size_t capacity,
                    bool& exists) {
  exists = false;
  const char* name = static_cast<const char*>(target.host());
  if (const int code = ResolveLinks(name, resolved, capacity); code != 0) return code;
  if (const int code = RefuseNonRegularFile(resolved); code != 0) return code;
  struct stat info;
  if (SysStat(resolved, info) == 0) {
    exists = true;
    return RefuseExistingTarget(resolved, info, static_cast<int>(own.value));
  }
  if (errno != ENOENT) return MapError(errno, resolved, true);
  return RefuseUnreplaceable(resolved, false, -1);
}

}  // namespace

int CheckReplaceable(const HostName& target, Handle own) {
  char resolved[PATH_MAX];
  bool exists = false;
  if (const int code = RefuseReplacing(target, own, resolved, sizeof resolved, exists)) {
    return code;
  }
  char directory[PATH_MAX];
  if (!DirectoryOf(resolved, directory, sizeof directory)) return NameTooLong();
  if (SysAccess(directory, W_OK | X_OK) != 0) return MapError(errno, directory, true);
  return 0;
}

int CheckFolderTakesNewFile(const HostName& target) {
  char resolved[PATH_MAX];
  const char* name = static_cast<const char*>(target.host());
  if (const int code = ResolveLinks(name, resolved, sizeof resolved); code != 0) return code;
  char directory[PATH_MAX];
  if (!DirectoryOf(resolved, directory, sizeof directory)) return NameTooLong();
  if (const int code = RefuseUnreplaceable(resolved, false, -1); code != 0) return code;
  if (SysAccess(directory, W_OK | X_OK) != 0) return MapError(errno, directory, true);
  return 0;
}

int CreateUnnamed(const HostName& beside, Handle& handle, bool& unsupported) {
  unsupported = false;
  char resolved[PATH_MAX];
  const char* name = static_cast<const char*>(beside.host());
  if (const int code = ResolveLinks(name, resolved, sizeof resolved); code != 0) return code;
  char directory[PATH_MAX];
  if (!DirectoryOf(resolved, directory, sizeof directory)) return NameTooLong();
  const int fd = SysOpen(directory, O_TMPFILE | O_RDWR, 0600);
  if (fd == -1) {
    // Refusals of O_TMPFILE itself: the file system or the kernel lacks it.
    unsupported = errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL;
    return unsupported ? 0 : MapError(errno, directory, true);
  }
  if (const int code = TakeHold(fd, resolved, true); code != 0) return code;
  MarkUnnamed(fd);
  handle.value = fd;
  return 0;
}

int BeginReplacement(const HostName& target, Handle own, Replacement& replacement, Handle& handle) {
  replacement.anonymous = replacement.targetExisted = false;
  const char* resolved = replacement.target;
  if (const int code = RefuseReplacing(target, own, replacement.target, sizeof replacement.target,
                                       replacement.targetExisted)) {
    return code;
  }
  int fd = -1;
  if (const int code = CreateReplacementFile(replacement, fd); code != 0) return code;
  // The new file takes the old one's kind of hold: a file read shared stays open to other
  // programs' shared reads once replaced.
  if (const int code = TakeHold(fd, resolved, true, LockOf(static_cast<int>(own.value)));
      code != 0) {
    if (!replacement.anonymous) Remove(replacement.temporary);
    return code;
  }
  handle.value = fd;
  return 0;
}

int Read(Handle handle, char* buffer, std::size_t capacity, std::size_t& got) {
  got = 0;
  const ssize_t count = SysRead(static_cast<int>(handle.value), buffer, capacity);
  if (count < 0) return MapError(errno, nullptr, false);
  got = static_cast<size_t>(count);
  return 0;
}

int Write(Handle handle, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t put = SysWrite(static_cast<int>(handle.value), data, size);
    if (put < 0) return MapError(errno, nullptr, true);
    if (put == 0) {
      SetReason(HostErrorText(ENOSPC));
      return result::kDiskWriteError;
    }
    data += put;
    size -= static_cast<size_t>(put);
  }
  return 0;
}

int Sync(Handle handle) {
  if (SysFsync(static_cast<int>(handle.value)) != 0) return MapError(errno, nullptr, true);
  return 0;
}

void StartWriteback(Handle handle, std::size_t offset, std::size_t size) {
  SysSyncFileRange(static_cast<int>(handle.value), static_cast<off_t>(offset),
                   static_cast<off_t>(size));
}

std::size_t Size(Handle handle) {
  struct stat info;
  if (SysFstat(static_cast<int>(handle.value), info) != 0 || info.st_size < 0) return 0;
  return static_cast<size_t>(info.st_size);
}

namespace {

/// Appends `text` to the NUL-terminated `list` of `capacity` bytes, `separator` before it
/// unless the list is empty; what does not fit is left out.
void AppendToList(char* list, size_t capacity, const char* separator, const char* text) {
  const size_t used = std::strlen(list);
  std::snprintf(list + used, capacity - used, "%s%s", used == 0 ? "" : separator, text);
}

/// The name of user `uid` (from the user database), else its number.
void UserName(uid_t uid, char* out, size_t capacity) {
  if (const struct passwd* user = ::getpwuid(uid); user != nullptr && user->pw_name != nullptr) {
    std::snprintf(out, capacity, "%s", user->pw_name);
  } else {
    std::snprintf(out, capacity, "%lu", static_cast<unsigned long>(uid));
  }
}

/// The name of group `gid`, else its number.
void GroupName(gid_t gid, char* out, size_t capacity) {
  if (const struct group* entry = ::getgrgid(gid); entry != nullptr && entry->gr_name != nullptr) {
    std::snprintf(out, capacity, "%s", entry->gr_name);
  } else {
    std::snprintf(out, capacity, "%lu", static_cast<unsigned long>(gid));
  }
}

/// Gives the new file `fd` the owner and group of the old one (`old`): both at once where
/// this user may (root), else the group alone (a group the user is in). Notes in
/// `notCarried` the owner or group the new file has instead.
void CarryOwner(int fd, const struct stat& old, NotCarried& notCarried) {
  if (SysFchown(fd, old.st_uid, old.st_gid) == 0) return;
  const bool groupKept = SysFchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
  struct stat own;
  if (SysFstat(fd, own) != 0) {
    own.st_uid = ::geteuid();
    own.st_gid = ::getegid();
  }
  if (own.st_uid != old.st_uid) {
    UserName(old.st_uid, notCarried.owner, sizeof notCarried.owner);
    UserName(own.st_uid, notCarried.newOwner, sizeof notCarried.newOwner);
  }
  if (!groupKept && own.st_gid != old.st_gid) {
    GroupName(old.st_gid, notCarried.group, sizeof notCarried.group);
    GroupName(own.st_gid, notCarried.newGroup, sizeof notCarried.newGroup);
  }
}

/// Gives the open new file `fd` the owner, group and permission bits of `target` (the owner
/// where the host lets this user), or, when there is no target yet, the permissions a
/// newly created file would get. `replaced` tells whether there was a target, `mode` its
/// permission bits.
int CopyOwnership(int fd, const char* target, NotCarried& notCarried, bool& replaced,
                  mode_t& mode) {
  replaced = false;
  struct stat info;
  if (SysStat(target, info) != 0) {
    if (errno != ENOENT) return MapError(errno, target, true);
    return SysFchmod(fd, 0666 & ~SysCurrentUmask()) == 0 ? 0 : MapError(errno, target, true);
  }
  replaced = true;
  mode = info.st_mode & 07777;
  // Before the permissions: a change of owner clears the set-user-ID and set-group-ID bits.
  CarryOwner(fd, info, notCarried);
  return SysFchmod(fd, mode) == 0 ? 0 : MapError(errno, target, true);
}

constexpr char kAccessAcl[] = "system.posix_acl_access";

/// Notes the extended attribute `name` as one the new file lacks: the access ACL apart.
void NoteAttributeNotCarried(const char* name, NotCarried& notCarried) {
  if (std::strcmp(name, kAccessAcl) == 0) {
    notCarried.accessAcl = true;
  } else {
    AppendToList(notCarried.attributes, sizeof notCarried.attributes, ", ", name);
  }
}

/// True when `fd` has the attribute `name` with `size` bytes of `value` already (the host
/// gives a new file a security label of its own, which may be the old one's).
bool HasAttribute(int fd, const char* name, const char* value, size_t size) {
  static char own[64 * 1024];
  const ssize_t got = SysFgetxattr(fd, name, own, sizeof own);
  return got >= 0 && static_cast<size_t>(got) == size && std::memcmp(own, value, size) == 0;
}

/// Copies every extended attribute of `target` to `fd` (the access ACL is one; `aclCarried`
/// tells whether the new file has the old one's). A file system without them is passed
/// over; an attribute this user may not set, or too large to read, is noted in
/// `notCarried`: the data matter more.
int CopyExtendedAttributes(int fd, const char* target, NotCarried& notCarried, bool& aclCarried) {
  static char names[64 * 1024];
  static char value[64 * 1024];
  aclCarried = false;
  const ssize_t listed = SysListxattr(target, names, sizeof names);
  if (listed < 0) {
    if (errno == ENOTSUP || errno == ENOENT || errno == ERANGE) return 0;
    return MapError(errno, target, true);
  }
  for (const char* name = names; name < names + listed; name += std::strlen(name) + 1) {
    const ssize_t size = SysGetxattr(target, name, value, sizeof value);
    if (size < 0) {
      if (errno == ERANGE) NoteAttributeNotCarried(name, notCarried);
      if (errno == ENODATA || errno == ERANGE || errno == ENOTSUP) continue;
      return MapError(errno, target, true);
    }
    const size_t length = static_cast<size_t>(size);
    if (SysFsetxattr(fd, name, value, length) != 0 && !HasAttribute(fd, name, value, length)) {
      NoteAttributeNotCarried(name, notCarried);
    } else if (std::strcmp(name, kAccessAcl) == 0) {
      aclCarried = true;
    }
  }
  return 0;
}

/// Takes from the new file `fd` the access ACL a folder's default ACL gave it, where the old
/// file's is not carried, and sets the old permission bits `mode` again: the new file then has
/// the old file's rights and no one else's. A file system without ACLs gave it none.
int DropInheritedAcl(int fd, const char* target, mode_t mode) {
  if (SysFremovexattr(fd, kAccessAcl) != 0) {
    if (errno == ENODATA || errno == ENOTSUP) return 0;
    return MapError(errno, target, true);
  }
  return SysFchmod(fd, mode) == 0 ? 0 : MapError(errno, target, true);
}

/// The inode flags a replacement carries, with the letters lsattr shows for them: those a
/// user sets on a file. Immutable and append-only are not among them (such a file is never
/// replaced), nor those only folders take or the file system sets itself (extents, inline
/// data, encryption).
struct CarriedFlag {
  int flag;
  char letter;
};
constexpr CarriedFlag kCarriedFlags[] = {
    {FS_SECRM_FL, 's'},  {FS_UNRM_FL, 'u'},         {FS_COMPR_FL, 'c'},  {FS_SYNC_FL, 'S'},
    {FS_NODUMP_FL, 'd'}, {FS_NOATIME_FL, 'A'},      {FS_NOTAIL_FL, 't'}, {FS_NOCOW_FL, 'C'},
    {FS_NOCOMP_FL, 'm'}, {FS_JOURNAL_DATA_FL, 'j'},
};

/// True when `error`, from reading inode flags, means the file system keeps none.
bool KeepsNoFlags(int error) {
  return error == ENOTTY || error == ENOTSUP || error == EOPNOTSUPP || error == EINVAL ||
         error == ENOSYS;
}

/// Reads the inode flags of the old file into `flags`; -1 where it has none to tell (a file
/// system without flags, a file gone or that this user may not open). `held` is the old file when
/// this program holds it. Another failure is reported: what the new file lacks would go unsaid.
int OldFileFlags(const char* target, int held, int& flags) {
  flags = -1;
  const int fd = held != -1 ? held : SysOpen(target, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  // Gone since the replacement began, or not to be read by this user: nothing to carry.
  if (fd == -1) {
    return errno == ENOENT || errno == EACCES || errno == EPERM ? 0 : MapError(errno, target, true);
  }
  int error = 0;
  if (SysGetFlags(fd, flags) != 0) {
    error = errno;
    flags = -1;
  }
  if (fd != held) SysClose(fd);
  return error == 0 || KeepsNoFlags(error) ? 0 : MapError(error, target, true);
}

/// Gives the new file `fd` the carried inode flags of `target`: all at once, else one by
/// one, so that a flag the host refuses costs only itself. Notes those it lacks then.
int CarryInodeFlags(int fd, const char* target, int held, NotCarried& notCarried) {
  int old = -1;
  if (const int code = OldFileFlags(target, held, old); code != 0 || old == -1) return code;
  int wanted = 0;
  for (const CarriedFlag& carried : kCarriedFlags) wanted |= old & carried.flag;
  if (wanted == 0) return 0;
  int own = 0;
  if (SysGetFlags(fd, own) != 0) own = 0;
  if ((own & wanted) == wanted) return 0;
  if (SysSetFlags(fd, own | wanted) == 0) return 0;
  for (const CarriedFlag& carried : kCarriedFlags) {
    if ((wanted & carried.flag) != 0 && SysSetFlags(fd, own | carried.flag) == 0) {
      own |= carried.flag;
    }
  }
  size_t count = 0;
  for (const CarriedFlag& carried : kCarriedFlags) {
    if ((wanted & ~own & carried.flag) != 0) notCarried.flags[count++] = carried.letter;
  }
  notCarried.flags[count] = '\0';
  return 0;
}

/// Makes a finished rename durable by syncing the directory that holds `target`.
void SyncDirectoryOf(const char* target) {
  char directory[PATH_MAX];
  if (!DirectoryOf(target, directory, sizeof directory)) return;
  const int fd = SysOpen(directory, O_RDONLY | O_DIRECTORY);
  if (fd == -1) return;
  SysFsync(fd);
  SysClose(fd);
}

/// Gives the nameless file `fd` the name `replacement.temporary` (a fresh one beside the
/// target), through /proc where it is mounted, else by the descriptor itself.
int LinkIn(int fd, Replacement& replacement) {
  char procPath[64];
  std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    TemporaryPattern(replacement.target, replacement.temporary, sizeof replacement.temporary);
    FillRandomPart(replacement.temporary);
    RememberTemporary(replacement.temporary);
    int linked = SysLinkat(AT_FDCWD, procPath, replacement.temporary, AT_SYMLINK_FOLLOW);
    if (linked != 0 && errno == ENOENT) {
      linked = SysLinkat(fd, "", replacement.temporary, AT_EMPTY_PATH);
    }
    if (linked == 0) return 0;
    const int error = errno;
    ForgetTemporary(replacement.temporary);
    if (error != EEXIST) return MapError(error, replacement.target, true);
  }
  SetReason(HostErrorText(EEXIST));
  return result::kAccessDenied;
}

}  // namespace

int CommitReplacement(Handle handle, Replacement& replacement, bool synced) {
  const int fd = static_cast<int>(handle.value);
  // A new name loses nothing old when its data never reach the disk.
  const bool sync = SyncsOnCommit(replacement, synced);
  if (sync) {
    if (const int code = Sync(handle); code != 0) return code;
  }
  NotCarried& notCarried = replacement.notCarried;
  notCarried = {};
  bool replaced = false;
  mode_t mode = 0;
  if (const int code = CopyOwnership(fd, replacement.target, notCarried, replaced, mode)) {
    return code;
  }
  bool aclCarried = false;
  if (const int code = CopyExtendedAttributes(fd, replacement.target, notCarried, aclCarried)) {
    return code;
  }
  if (replaced && !aclCarried) {
    if (const int code = DropInheritedAcl(fd, replacement.target, mode); code != 0) return code;
  }
  if (replacement.targetExisted) {
    const int held = static_cast<int>(replacement.replaced.value);
    if (const int code = CarryInodeFlags(fd, replacement.target, held, notCarried); code != 0) {
      return code;
    }
  }
  if (replacement.anonymous) {
    if (const int code = LinkIn(fd, replacement); code != 0) return code;
  }
  if (SysRename(replacement.temporary, replacement.target) != 0) {
    const int code = MapError(errno, replacement.target, true);
    if (replacement.anonymous) Remove(replacement.temporary);
    return code;
  }
  ForgetTemporary(replacement.temporary);
  replacement.anonymous = false;
  replacement.temporary[0] = '\0';
  if (sync) SyncDirectoryOf(replacement.target);
  return 0;
}

void DropReplacement(Handle& handle, Replacement& replacement) {
  if (handle.IsOpen()) Close(handle);
  if (!replacement.anonymous && replacement.temporary[0] != '\0') {
    Remove(replacement.temporary);
    replacement.temporary[0] = '\0';
  }
}

void CloseReplaced(Replacement& replacement) {
  if (replacement.replaced.IsOpen()) Close(replacement.replaced);
}

int Close(Handle& handle) {
  const int fd = static_cast<int>(handle.value);
  handle.value = -1;
  const bool unnamed = IsUnnamed(fd);
  DropHold(fd);
  if (unnamed) return CloseUnnamedSoon(fd);
  // The descriptor is released even when close reports an error; it is never retried.
  if (SysClose(fd) != 0 && errno != EINTR) return MapError(errno, nullptr, true);
  return 0;
}

int Remove(const char* name) {
  const int code = SysUnlink(name) == 0 ? 0 : MapError(errno, name, true);
  ForgetTemporary(name);
  return code;
}

long HoldCapacity() { return kMaxHolds; }

bool IsHeldOpen(const HostName& name) { return IsHeldOpen(static_cast<const char*>(name.host())); }

bool IsHeldOpen(const char* name) {
  struct stat info;
  return SysStat(name, info) == 0 && IsHeld(info.st_dev, info.st_ino);
}

const char* FailureReason() { return failureReason; }

void SetFailureReason(const char* reason) { SetReason(reason); }

void InjectFileFault(long operationNumber, int error) {
  operationCount = 0;
  faultAt = operationNumber;
  faultError = error;
}

long FileOperationCount() { return operationCount; }

}  // namespace qorvel::hostfile
