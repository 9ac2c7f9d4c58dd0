// The private work folder on POSIX: mkdtemp beside the target, removed with getdents64,
// unlinkat and rmdir, which are safe in a signal handler, so a fatal signal removes it too.

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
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

#include "platform/host_error.hpp"
#include "platform/line_file.hpp"
#include "platform/private_folder.hpp"

namespace qorvel {
namespace {

constexpr char kFolderPrefix[] = ".qorvel-";
// Room left in a path for the name of a file in the folder.
constexpr size_t kRoomForFileName = NAME_MAX + 1;

char gFolder[PATH_MAX] = {};            // the folder's path with a trailing "/", or ""
volatile sig_atomic_t gFolderMade = 0;  // 1 from the folder's creation until its removal
volatile pid_t gOwner = 0;              // the process that made it; a forked child leaves it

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

}  // namespace

int MakePrivateFolder(const char* target) {
  RemovePrivateFolder();
  char pattern[PATH_MAX];
  if (!BuildPattern(target, pattern)) return MapError(ENAMETOOLONG);
  InstallSignalHandlers();
  const FatalSignalsHeld held;
  if (mkdtemp(pattern) == nullptr) return MapError(errno);
  const size_t length = std::strlen(pattern);
  std::memcpy(gFolder, pattern, length);
  std::memcpy(gFolder + length, "/", 2);
  gOwner = getpid();
  gFolderMade = 1;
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
