// The private work folder on POSIX: mkdtemp beside the target, removed with getdents64,
// unlinkat and rmdir, which are safe in a signal handler, so a fatal signal removes it too.
// A file is closed before it is removed: a file system that cannot remove an open file
// (FUSE, NFS) keeps it under a name of its own (".fuse_hidden...", ".nfs...") until its
// last close, which would keep the folder too.
// SIGKILL gives no handler a chance: a live run therefore holds a lock (flock) on a file in
// its folder, and a later run beside the same target removes the folders whose lock nobody
// holds, each checked first to be such a folder: its name's form, a folder of this user's
// readable by this user only, nothing in it but the lock, work files and such remnants.
// Where locks are local to a machine (NFS mounted with local locks), a free lock does not
// tell a dead run from one on another machine: the lock file names the machine and the boot
// of its run, and only a run of this boot, or of an earlier boot of this machine, counts as
// dead when its lock is free.

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/file.hpp"
#include "platform/file_names.hpp"
#include "platform/host_error.hpp"
#include "platform/private_folder.hpp"
#include "platform/result_codes.hpp"

namespace qorvel {
namespace {

constexpr char kFolderPrefix[] = ".qorvel-";
constexpr size_t kFolderPrefixLength = sizeof kFolderPrefix - 1;
// The lock a live run holds, and the name it is made under: it takes the lock's name only
// once locked, so no run ever finds a lock file that nobody holds in a live run's folder.
// Work files end in kWorkFileEnding, so neither name can be one.
constexpr char kLockName[] = "qorvel.lock";
constexpr char kLockMaking[] = "qorvel.lock-new";
// Room left in a path for the name of a file in the folder.
constexpr size_t kRoomForFileName = NAME_MAX + 1;
// What the file systems that keep a removed open file leave until its last close.
constexpr std::string_view kRemnantPrefixes[] = {".fuse_hidden", ".nfs"};
// A folder that still holds such remnants once every file in it is closed is tried again
// this often, a pause between tries: the file system lets them go soon after the close.
constexpr int kRemovalTries = 50;
constexpr long kPauseBetweenTries = 2'000'000;  // nanoseconds

char gFolder[PATH_MAX] = {};               // the folder's path with a trailing "/", or ""
volatile sig_atomic_t gFolderMade = 0;     // 1 from the folder's creation until its removal
volatile pid_t gOwner = 0;                 // the process that made it; a forked child leaves it
volatile sig_atomic_t gLock = -1;          // the descriptor that holds the folder's lock
volatile sig_atomic_t gHideOpenFiles = 0;  // the test seam: removals act as FUSE's do

// Removals under way on threads of their own; whatever ends the program waits for them.
struct Removals {
  std::vector<std::thread> threads;
  void Wait() {
    for (std::thread& removal : threads) removal.join();
    threads.clear();
  }
  ~Removals() { Wait(); }
};
Removals gRemovals;

// ---- Signal handlers ------------------------------------------------------------------

constexpr int kFatalSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1,
                                 SIGUSR2, SIGXCPU, SIGSEGV, SIGABRT, SIGBUS,  SIGFPE,  SIGILL};
constexpr int kFatalSignalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];
struct sigaction gPreviousActions[kFatalSignalCount];

int SignalIndex(int signalNumber) {
  for (int i = 0; i < kFatalSignalCount; ++i) {
    if (kFatalSignals[i] == signalNumber) return i;
  }
  return -1;
}

/// Hands the signal to the handler that was there before ours, or to the default action.
void PassOn(int signalNumber, siginfo_t* info, void* context) {
  const struct sigaction& previous = gPreviousActions[SignalIndex(signalNumber)];
  if (previous.sa_flags & SA_SIGINFO) {
    previous.sa_sigaction(signalNumber, info, context);
  } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(signalNumber);
  }
  // Ours was installed with SA_RESETHAND, so the signal now takes its default action: at
  // once for a raised one, on return for a fault, which the instruction repeats.
  raise(signalNumber);
}

void RemoveFolder(bool closeOwnFiles);

void OnFatalSignal(int signalNumber, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  // The process ends here: no code uses the descriptors it still holds in the folder.
  RemoveFolder(true);
  PassOn(signalNumber, info, context);
  errno = savedErrno;
}

/// Puts our handler in front of every fatal signal that is not ignored, keeping whatever
/// handled it until now (a handler set since the last folder is kept too).
void InstallSignalHandlers() {
  for (int i = 0; i < kFatalSignalCount; ++i) {
    struct sigaction current;
    sigaction(kFatalSignals[i], nullptr, &current);
    const bool ours = (current.sa_flags & SA_SIGINFO) && current.sa_sigaction == OnFatalSignal;
    if (ours || current.sa_handler == SIG_IGN) continue;
    gPreviousActions[i] = current;
    struct sigaction action = {};
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_RESETHAND | (current.sa_flags & SA_ONSTACK);
    sigemptyset(&action.sa_mask);
    sigaction(kFatalSignals[i], &action, nullptr);
  }
}

/// Keeps the fatal signals back while the folder is made and recorded, so none can end the
/// process between the two and leave a folder nobody removes.
class FatalSignalsHeld {
 public:
  FatalSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signalNumber : kFatalSignals) sigaddset(&held, signalNumber);
    sigprocmask(SIG_BLOCK, &held, &saved_);
  }
  ~FatalSignalsHeld() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

 private:
  sigset_t saved_;
};

// ---- Making and removing --------------------------------------------------------------

/// The LineFile result code for `error`; the host's words for it go to FailureReason.
int MapError(int error) {
  hostfile::SetFailureReason(hostfile::HostErrorText(error));
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return result::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return result::kAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EIO:
      return result::kDiskWriteError;
    case ENAMETOOLONG:
      return result::kInvalidName;
    default:
      return error;
  }
}

/// Length of the folder part of `path` ("dir/" of "dir/name"), 0 when it has none.
size_t FolderPartLength(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash == nullptr ? 0 : static_cast<size_t>(slash - path) + 1;
}

/// Writes the mkdtemp pattern for a folder beside `target` into `pattern`; false when the
/// path would leave no room for a file name inside the folder. The folder part is kept as
/// the caller wrote it (a relative target gives a relative folder, so names in it stay
/// short), except that a symbolic link is followed to the file it finally names.
bool BuildPattern(const char* target, char (&pattern)[PATH_MAX]) {
  char resolved[PATH_MAX];
  struct stat info;
  const bool linked = lstat(target, &info) == 0 && S_ISLNK(info.st_mode);
  const char* beside = linked && realpath(target, resolved) != nullptr ? resolved : target;
  const size_t folderLength = FolderPartLength(beside);
  const size_t needed = folderLength + sizeof kFolderPrefix + 6 + 1 + kRoomForFileName;
  if (needed > sizeof pattern) return false;
  std::memcpy(pattern, beside, folderLength);
  std::memcpy(pattern + folderLength, kFolderPrefix, sizeof kFolderPrefix - 1);
  std::memcpy(pattern + folderLength + sizeof kFolderPrefix - 1, "XXXXXX", 7);
  return true;
}

/// Calls `visit(name)` for each entry of the open folder `fd` but "." and "..", from its
/// start, while `visit` returns true; false when the folder could not be read to its end.
template <typename Visit>
bool ForEachEntry(int fd, Visit visit) {
  alignas(8) char buffer[4096];
  lseek(fd, 0, SEEK_SET);
  for (;;) {
    const ssize_t got = getdents64(fd, buffer, sizeof buffer);
    if (got < 0) return false;
    if (got == 0) return true;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      if (!visit(name)) return false;
    }
  }
}

bool IsRemnantName(const char* name) {
  const std::string_view text = name;
  for (const std::string_view prefix : kRemnantPrefixes) {
    if (text.starts_with(prefix)) return true;
  }
  return false;
}

// ---- The files this process holds open in the folder ------------------------------------

/// Calls `found(fd, inode)` for each regular file on `device` that this process holds open
/// (those /proc/self/fd lists, else those of the first descriptors). Async-signal-safe.
template <typename Found>
void ForEachOpenFile(dev_t device, Found found) {
  constexpr int kDescriptorsTried = 2048;
  const auto note = [&found, device](int fd) {
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_dev == device) {
      found(fd, info.st_ino);
    }
  };
  const int listed = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed == -1) {
    for (int fd = 0; fd < kDescriptorsTried; ++fd) note(fd);
    return;
  }
  ForEachEntry(listed, [&](const char* name) {
    int fd = 0;
    for (const char* digit = name; *digit >= '0' && *digit <= '9'; ++digit) {
      fd = fd * 10 + (*digit - '0');
    }
    if (fd != listed) note(fd);
    return true;
  });
  close(listed);
}

/// True when this process holds the file `name` of the open folder `folder` open.
bool IsOpenHere(int folder, const char* name) {
  struct stat info;
  if (fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) {
    return false;
  }
  bool open = false;
  ForEachOpenFile(info.st_dev, [&](int, ino_t inode) { open = open || inode == info.st_ino; });
  return open;
}

/// Closes every descriptor of this process on a file of the open folder `folder`, the lock's
/// apart. Async-signal-safe: the descriptors are noted in fixed slots, then matched against
/// the folder's entries.
void CloseOwnFilesIn(int folder) {
  struct OpenFile {
    int fd;
    ino_t inode;
  };
  static OpenFile open[2048];
  int count = 0;
  struct stat info;
  if (fstat(folder, &info) != 0) return;
  ForEachOpenFile(info.st_dev, [&count](int fd, ino_t inode) {
    if (count < static_cast<int>(sizeof open / sizeof open[0]) && fd != gLock) {
      open[count++] = {fd, inode};
    }
  });
  if (count == 0) return;
  ForEachEntry(folder, [&](const char* name) {
    struct stat entry;
    if (fstatat(folder, name, &entry, AT_SYMLINK_NOFOLLOW) != 0) return true;
    for (int i = 0; i < count; ++i) {
      if (open[i].fd != -1 && open[i].inode == entry.st_ino) {
        close(open[i].fd);
        open[i].fd = -1;
      }
    }
    return true;
  });
}

/// unlinkat(2); under the test seam, a file this process holds open is renamed as FUSE
/// renames it instead, and stays.
int UnlinkAt(int folder, const char* name, int flags) {
  if (gHideOpenFiles && flags == 0 && IsOpenHere(folder, name)) {
    static std::atomic<unsigned> hidden = 0;
    char remnant[] = ".fuse_hidden00000000";
    unsigned number = ++hidden;
    for (char* digit = remnant + sizeof remnant - 2; number != 0; --digit, number /= 10) {
      *digit = static_cast<char>('0' + number % 10);
    }
    return renameat(folder, name, folder, remnant);
  }
  return unlinkat(folder, name, flags);
}

/// Removes the entries of the open folder `fd` that `removable` takes, in passes: entries
/// removed while the folder is read may hide others from the same pass.
template <typename Removable>
void RemoveEntries(int fd, Removable removable) {
  for (int pass = 0; pass < 8; ++pass) {
    int removed = 0;
    ForEachEntry(fd, [&](const char* name) {
      if (removable(name) &&
          (UnlinkAt(fd, name, 0) == 0 || UnlinkAt(fd, name, AT_REMOVEDIR) == 0)) {
        ++removed;
      }
      return true;
    });
    if (removed == 0) return;
  }
}

void RemoveAllEntries(int fd) {
  RemoveEntries(fd, [](const char*) { return true; });
}

/// Removes the folder `path` of the folder `parent` (`fd` is its open descriptor, or -1),
/// emptying it first, and again after a pause while the file system still keeps remnants of
/// files just closed in it; true once it is gone.
bool RemoveEmptiedFolder(int parent, const char* path, int fd) {
  for (int attempt = 0; attempt < kRemovalTries; ++attempt) {
    if (attempt > 0) {
      const struct timespec pause = {0, kPauseBetweenTries};
      nanosleep(&pause, nullptr);
    }
    if (fd != -1) RemoveAllEntries(fd);
    if (unlinkat(parent, path, AT_REMOVEDIR) == 0 || errno == ENOENT) return true;
    if (errno != ENOTEMPTY && errno != EEXIST && errno != EBUSY) return false;
  }
  return false;
}

// ---- The lock of a live run, and the folders of dead ones -------------------------------

/// The path of `name` in the folder; BuildPattern left room for it.
void PathInFolder(const char* name, char (&path)[PATH_MAX]) {
  const size_t folder = std::strlen(gFolder);
  std::memcpy(path, gFolder, folder);
  std::memcpy(path + folder, name, std::strlen(name) + 1);
}

/// Reads the first line of the file `path` into `out` (at most `capacity` - 1 bytes, without
/// its line end); empty where there is none.
void ReadFirstLine(const char* path, char* out, size_t capacity) {
  out[0] = '\0';
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd == -1) return;
  const ssize_t got = read(fd, out, capacity - 1);
  close(fd);
  size_t length = got > 0 ? static_cast<size_t>(got) : 0;
  out[length] = '\0';
  if (char* end = std::strchr(out, '\n'); end != nullptr) *end = '\0';
}

/// The machine and the boot a lock was taken on: "MACHINE BOOT", the host's identities of
/// this machine and of its running system; either may be empty where the host keeps none.
struct LockOwner {
  char text[160] = {};
};

LockOwner ThisSystem() {
  char machine[64];
  char boot[64];
  ReadFirstLine("/etc/machine-id", machine, sizeof machine);
  ReadFirstLine("/proc/sys/kernel/random/boot_id", boot, sizeof boot);
  LockOwner owner;
  const size_t machineLength = std::strlen(machine);
  std::memcpy(owner.text, machine, machineLength);
  owner.text[machineLength] = ' ';
  std::memcpy(owner.text + machineLength + 1, boot, std::strlen(boot) + 1);
  return owner;
}

/// Makes the lock file in the new folder, naming this system in it, and holds it; the
/// descriptor, or -1 with errno set. Where the file system cannot lock, the folder goes
/// unlocked: no later run removes it.
int HoldLock() {
  char making[PATH_MAX];
  char lock[PATH_MAX];
  PathInFolder(kLockMaking, making);
  PathInFolder(kLockName, lock);
  const int fd = open(making, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd == -1) return -1;
  // A lock that names no system, on a full disk, tells by being free alone.
  const LockOwner owner = ThisSystem();
  const size_t length = std::strlen(owner.text);
  if (write(fd, owner.text, length) != static_cast<ssize_t>(length)) {
    [[maybe_unused]] const int emptied = ftruncate(fd, 0);
  }
  if (flock(fd, LOCK_EX | LOCK_NB) == 0 && rename(making, lock) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

/// True when the free lock `lock` tells that its run has ended: it was taken on this
/// system, whose locks this one sees, or on an earlier boot of this machine. On another
/// machine its run may go on where locks are local to each machine (NFS with local locks).
/// A lock that names no system tells by being free alone.
bool FreeLockMeansEnded(int lock) {
  char text[sizeof LockOwner::text];
  const ssize_t got = pread(lock, text, sizeof text - 1, 0);
  if (got <= 0) return got == 0;
  text[got] = '\0';
  const LockOwner here = ThisSystem();
  if (std::strcmp(text, here.text) == 0) return true;
  const char* machineEnd = std::strchr(here.text, ' ');
  const size_t machineLength = static_cast<size_t>(machineEnd - here.text);
  return machineLength > 0 && std::strncmp(text, here.text, machineLength + 1) == 0;
}

bool IsRunFolderName(const char* name) {
  if (std::strncmp(name, kFolderPrefix, kFolderPrefixLength) != 0) return false;
  const char* random = name + kFolderPrefixLength;
  if (std::strlen(random) != 6) return false;
  for (const char* at = random; *at != '\0'; ++at) {
    const bool letter = (*at >= 'a' && *at <= 'z') || (*at >= 'A' && *at <= 'Z');
    if (!letter && !(*at >= '0' && *at <= '9')) return false;
  }
  return true;
}

/// False for the lock file, under its name or the one it is made under.
bool IsNotTheLock(const char* name) {
  return std::strcmp(name, kLockName) != 0 && std::strcmp(name, kLockMaking) != 0;
}

bool IsRunFileName(const char* name) {
  const std::string_view text = name;
  return text == kLockName || text == kLockMaking || IsRemnantName(name) ||
         (text.size() > kWorkFileEnding.size() && text.ends_with(kWorkFileEnding));
}

/// True when the open folder `fd` holds nothing but plain files whose names `accepted` takes.
template <typename Accepted>
bool HoldsOnly(int fd, Accepted accepted) {
  return ForEachEntry(fd, [&](const char* name) {
    struct stat info;
    return accepted(name) && fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(info.st_mode);
  });
}

/// True when `name` in `parent` has the form of a run's folder and is this user's, for
/// this user only.
bool LooksLikeRunFolder(int parent, const char* name) {
  struct stat info;
  return IsRunFolderName(name) && fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 07777) == 0700;
}

/// Removes the run's folder `name` of `parent`, open as `folder`, whose lock is gone, where it
/// holds nothing but the file system's remnants of closed files: its run ended while the file
/// system still kept them. A live run makes its folder and then its lock, and makes another
/// folder should this one go in between.
void RemoveIfOnlyRemnants(int parent, const char* name, int folder) {
  if (!HoldsOnly(folder, IsRemnantName)) return;
  RemoveEntries(folder, IsRemnantName);
  unlinkat(parent, name, AT_REMOVEDIR);
}

/// Removes the run's folder `name` of `parent`, open as `folder`, where its lock, open as
/// `lock`, is free and tells that its run has ended, and it holds nothing but a run's files.
/// Closes `lock`.
void RemoveIfLockFree(int parent, const char* name, int folder, int lock) {
  struct stat info;
  const bool dead = fstat(lock, &info) == 0 && S_ISREG(info.st_mode) &&
                    flock(lock, LOCK_EX | LOCK_NB) == 0 && FreeLockMeansEnded(lock) &&
                    HoldsOnly(folder, IsRunFileName);
  if (!dead) {
    close(lock);
    return;
  }
  // Held, the lock keeps other runs out until all else is gone; closed, it can go too.
  RemoveEntries(folder, IsNotTheLock);
  close(lock);
  RemoveEmptiedFolder(parent, name, folder);
}

/// Removes the folder `name` in `parent` when it is a dead run's.
void RemoveIfDead(int parent, const char* name) {
  if (!LooksLikeRunFolder(parent, name)) return;
  const int folder = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder == -1) return;
  const int lock = openat(folder, kLockName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (lock != -1) {
    RemoveIfLockFree(parent, name, folder, lock);
  } else if (errno == ENOENT) {
    RemoveIfOnlyRemnants(parent, name, folder);
  }
  close(folder);
}

/// Removes the folders that dead runs left in the folder the pattern `pattern` names.
void RemoveDeadRunFolders(const char* pattern) {
  char directory[PATH_MAX];
  const size_t length = FolderPartLength(pattern);
  if (length == 0) {
    std::memcpy(directory, ".", 2);
  } else {
    std::memcpy(directory, pattern, length);
    directory[length] = '\0';
  }
  const int parent = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent == -1) return;
  ForEachEntry(parent, [parent](const char* name) {
    RemoveIfDead(parent, name);
    return true;
  });
  close(parent);
}

/// Lets the folder's lock go; a later run may then take the folder for a dead run's.
void ReleaseLock() {
  if (gLock == -1) return;
  close(gLock);
  gLock = -1;
}

/// Removes the folder gFolder with every file in it: the files first, the lock last, so that
/// until then no other run takes the folder for a dead one's. With `closeOwnFiles`, the
/// descriptors this process still holds on files in it are closed first.
void RemoveFolder(bool closeOwnFiles) {
  if (!gFolderMade || gOwner != getpid()) return;
  const int fd = open(gFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd != -1) {
    if (closeOwnFiles) CloseOwnFilesIn(fd);
    RemoveEntries(fd, IsNotTheLock);
  }
  ReleaseLock();
  if (RemoveEmptiedFolder(AT_FDCWD, gFolder, fd)) gFolderMade = 0;
  if (fd != -1) close(fd);
}

}  // namespace

int MakePrivateFolder(const char* target) {
  RemovePrivateFolder();
  char pattern[PATH_MAX];
  if (!BuildPattern(target, pattern)) return MapError(ENAMETOOLONG);
  RemoveDeadRunFolders(pattern);
  InstallSignalHandlers();
  const size_t length = std::strlen(pattern);
  // Another run beside it takes a folder that has no lock yet for a dead run's and may
  // remove it before the lock is made: then another folder is made.
  for (int attempt = 1;; ++attempt) {
    const FatalSignalsHeld held;
    std::memcpy(pattern + length - 6, "XXXXXX", 6);
    if (mkdtemp(pattern) == nullptr) return MapError(errno);
    std::memcpy(gFolder, pattern, length);
    std::memcpy(gFolder + length, "/", 2);
    gOwner = getpid();
    gFolderMade = 1;
    const int lock = HoldLock();
    if (lock != -1) {
      gLock = lock;
      return result::kOk;
    }
    const int error = errno;
    RemovePrivateFolder();
    if (error != ENOENT || attempt == 4) return MapError(error);
  }
}

const char* PrivateFolderPath() { return gFolderMade ? gFolder : ""; }

void RemovePrivateFolder() { RemoveFolder(false); }

void RemovePrivateFileSoon(const HostName& name) {
  std::string path(static_cast<const char*>(name.host()));
  try {
    gRemovals.threads.emplace_back(
        [path = std::move(path)] { UnlinkAt(AT_FDCWD, path.c_str(), 0); });
  } catch (const std::exception&) {
    // No thread to spare: the folder's removal takes the file with it.
  }
}

void WaitForPrivateFileRemovals() { gRemovals.Wait(); }

void HideOpenFilesOnRemoval(bool on) { gHideOpenFiles = on ? 1 : 0; }

}  // namespace qorvel
