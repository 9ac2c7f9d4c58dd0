// The private work folder on POSIX: mkdtemp beside the target, removed with getdents64,
// unlinkat and rmdir, which are safe in a signal handler, so a fatal signal removes it too.
// SIGKILL gives no handler a chance: a live run therefore holds a lock (flock) on a file in
// its folder, and a later run beside the same target removes the folders whose lock nobody
// holds, each checked first to be such a folder: its name's form, a folder of this user's
// readable by this user only, nothing in it but the lock and work files.

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

char gFolder[PATH_MAX] = {};            // the folder's path with a trailing "/", or ""
volatile sig_atomic_t gFolderMade = 0;  // 1 from the folder's creation until its removal
volatile pid_t gOwner = 0;              // the process that made it; a forked child leaves it
volatile sig_atomic_t gLock = -1;       // the descriptor that holds the folder's lock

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

void OnFatalSignal(int signalNumber, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  RemovePrivateFolder();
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

/// One pass of unlinking every entry of the open folder `fd`; the number removed.
int RemoveEntries(int fd) {
  alignas(8) char buffer[4096];
  int removed = 0;
  lseek(fd, 0, SEEK_SET);
  for (;;) {
    const ssize_t got = getdents64(fd, buffer, sizeof buffer);
    if (got <= 0) return removed;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      if (unlinkat(fd, name, 0) == 0 || unlinkat(fd, name, AT_REMOVEDIR) == 0) ++removed;
    }
  }
}

// ---- The lock of a live run, and the folders of dead ones -------------------------------

/// The path of `name` in the folder; BuildPattern left room for it.
void PathInFolder(const char* name, char (&path)[PATH_MAX]) {
  const size_t folder = std::strlen(gFolder);
  std::memcpy(path, gFolder, folder);
  std::memcpy(path + folder, name, std::strlen(name) + 1);
}

/// Makes the lock file in the new folder and holds it; the descriptor, or -1 with errno set.
/// Where the file system cannot lock, the folder goes unlocked: no later run removes it.
int HoldLock() {
  char making[PATH_MAX];
  char lock[PATH_MAX];
  PathInFolder(kLockMaking, making);
  PathInFolder(kLockName, lock);
  const int fd = open(making, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd == -1) return -1;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0 && rename(making, lock) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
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

bool IsRunFileName(const char* name) {
  const std::string_view text = name;
  return text == kLockName || text == kLockMaking ||
         (text.size() > kWorkFileEnding.size() && text.ends_with(kWorkFileEnding));
}

/// True when the open folder `fd` holds nothing but plain files with the names of a run's.
bool HoldsOnlyRunFiles(int fd) {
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
      struct stat info;
      if (!IsRunFileName(name) || fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
          !S_ISREG(info.st_mode)) {
        return false;
      }
    }
  }
}

/// True when `name` in `parent` has the form of a run's folder and is this user's, for
/// this user only.
bool LooksLikeRunFolder(int parent, const char* name) {
  struct stat info;
  return IsRunFolderName(name) && fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 07777) == 0700;
}

/// Removes the folder `name` in `parent` when it is a run's whose lock nobody holds.
void RemoveIfDead(int parent, const char* name) {
  if (!LooksLikeRunFolder(parent, name)) return;
  const int folder = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder == -1) return;
  const int lock = openat(folder, kLockName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat info;
  // Held, the lock stays with us until the folder is gone.
  if (lock != -1 && fstat(lock, &info) == 0 && S_ISREG(info.st_mode) &&
      flock(lock, LOCK_EX | LOCK_NB) == 0 && HoldsOnlyRunFiles(folder)) {
    for (int pass = 0; pass < 8; ++pass) {
      if (RemoveEntries(folder) == 0) break;
    }
    unlinkat(parent, name, AT_REMOVEDIR);
  }
  if (lock != -1) close(lock);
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
  alignas(8) char buffer[4096];
  for (;;) {
    const ssize_t got = getdents64(parent, buffer, sizeof buffer);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      RemoveIfDead(parent, entry->d_name);
    }
  }
  close(parent);
}

}  // namespace

int MakePrivateFolder(const char* target) {
  RemovePrivateFolder();
  char pattern[PATH_MAX];
  if (!BuildPattern(target, pattern)) return MapError(ENAMETOOLONG);
  RemoveDeadRunFolders(pattern);
  InstallSignalHandlers();
  const FatalSignalsHeld held;
  if (mkdtemp(pattern) == nullptr) return MapError(errno);
  const size_t length = std::strlen(pattern);
  std::memcpy(gFolder, pattern, length);
  std::memcpy(gFolder + length, "/", 2);
  gOwner = getpid();
  gFolderMade = 1;
  const int lock = HoldLock();
  if (lock == -1) {
    const int error = errno;
    RemovePrivateFolder();
    return MapError(error);
  }
  gLock = lock;
  return result::kOk;
}

const char* PrivateFolderPath() { return gFolderMade ? gFolder : ""; }

void RemovePrivateFolder() {
  if (!gFolderMade || gOwner != getpid()) return;
  const int fd = open(gFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    // Entries removed while the folder is read may hide others from the same pass.
    for (int pass = 0; pass < 8; ++pass) {
      if (RemoveEntries(fd) == 0) break;
    }
    close(fd);
  }
  if (rmdir(gFolder) == 0 || errno == ENOENT) gFolderMade = 0;
  // The lock goes last: until the folder is gone, no other run takes it for a dead one's.
  if (!gFolderMade && gLock != -1) {
    close(gLock);
    gLock = -1;
  }
}

void RemovePrivateFileSoon(const HostName& name) {
  std::string path(static_cast<const char*>(name.host()));
  try {
    gRemovals.threads.emplace_back([path = std::move(path)] { unlink(path.c_str()); });
  } catch (const std::exception&) {
    // No thread to spare: the folder's removal takes the file with it.
  }
}

void WaitForPrivateFileRemovals() { gRemovals.Wait(); }

}  // namespace qorvel
