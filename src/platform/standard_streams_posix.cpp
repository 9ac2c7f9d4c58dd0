/*
 * Reads, duplicates and repairs descriptors 0 to 2 through POSIX calls. A failed read or dup
 * passes its errno to Refuse, which stores the host's words and returns the number. The
 * closed-stream flags stay false until OpenClosedStandardStreams probes the descriptors; a failed
 * read leaves them unchanged.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/host_error.hpp"
#include "platform/standard_streams.hpp"

namespace qorvel::hostfile {
namespace {

int Refuse(int error) {
  SetFailureReason(HostErrorText(static_cast<unsigned long>(error)));
  return error;
}

}  // namespace

int ReadStandardInput(char* buffer, std::size_t capacity, std::size_t& got) {
  got = 0;
  for (;;) {
    const ssize_t read = ::read(STDIN_FILENO, buffer, capacity);
    if (read >= 0) {
      got = static_cast<std::size_t>(read);
      return 0;
    }
    // A signal that interrupts the read before any byte arrives is no failure, so the read starts
    // again.
    if (errno != EINTR) return Refuse(errno);
  }
}

int OpenStandardOutput(Handle& handle) {
  const int fd = ::dup(STDOUT_FILENO);
  if (fd == -1) return Refuse(errno);
  handle.value = fd;
  return 0;
}

std::string TemporaryFolder() {
  const char* variable = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset, which also keeps back() valid below.
  std::string folder = variable != nullptr && variable[0] != '\0' ? variable : "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}

bool NamesNonRegularFile(const HostName& name) {
  struct stat info;
  if (::stat(static_cast<const char*>(name.host()), &info) != 0) return false;
  return !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

bool ReaderHasGone(int) { return false; }

}  // namespace qorvel::hostfile

namespace qorvel {
namespace {

bool gStandardInputClosed = false;
bool gStandardOutputClosed = false;

bool IsClosed(int fd) { return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

}  // namespace

void OpenClosedStandardStreams() {
  // Probed before the loop, which fills descriptor 0 and would hide that it was closed.
  gStandardInputClosed = IsClosed(STDIN_FILENO);
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (!IsClosed(fd)) continue;
    if (fd == STDOUT_FILENO) gStandardOutputClosed = true;
    const int null = ::open("/dev/null", O_RDWR);
    // open takes the lowest free number, so going upwards it normally returns fd itself, which
    // must then stay open.
    if (null != -1 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}

bool StandardOutputWasClosed() { return gStandardOutputClosed; }

bool StandardInputWasClosed() { return gStandardInputClosed; }

}  // namespace qorvel
