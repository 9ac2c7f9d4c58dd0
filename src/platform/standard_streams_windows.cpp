#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/host_error.hpp"
#include "platform/standard_streams.hpp"

namespace qorvel {
namespace {

bool gStandardInputClosed = false;

/// Notes standard input as closed, for StandardInputWasClosed.
void MarkStandardInputClosed() { gStandardInputClosed = true; }

}  // namespace
}  // namespace qorvel

namespace qorvel::hostfile {
namespace {

int Refuse(DWORD error) {
  SetFailureReason(HostErrorText(error));
  return static_cast<int>(error);
}

}  // namespace

int ReadStandardInput(char* buffer, std::size_t capacity, std::size_t& got) {
  got = 0;
  const DWORD wanted = capacity > (1u << 30) ? (1u << 30) : static_cast<DWORD>(capacity);
  DWORD read = 0;
  if (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, wanted, &read, nullptr)) {
    got = read;
    return 0;
  }
  // A pipe whose writer has closed it ends there.
  const DWORD error = GetLastError();
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
  // Wine gives a descriptor 0 that was closed a handle no read is possible from.
  if (error == ERROR_INVALID_FUNCTION) MarkStandardInputClosed();
  return Refuse(error);
}

int OpenStandardOutput(Handle& handle) {
  // Anything the C library writes there later goes unchanged too.
  _setmode(1, _O_BINARY);
  HANDLE copy = nullptr;
  const HANDLE process = GetCurrentProcess();
  if (!DuplicateHandle(process, GetStdHandle(STD_OUTPUT_HANDLE), process, &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return Refuse(GetLastError());
  }
  handle.value = reinterpret_cast<intptr_t>(copy);
  return 0;
}

std::string TemporaryFolder() {
  char folder[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathA(sizeof folder, folder);
  // When the buffer is too small, GetTempPathA returns the size it needs, not a length written, so
  // the current folder serves instead.
  if (length == 0 || length >= sizeof folder) return ".\\";
  std::string path(folder, length);
  if (path.back() != '\\') path += '\\';
  return path;
}

bool NamesNonRegularFile(const HostName&) { return false; }

bool ReaderHasGone(int error) {
  return error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA || error == ERROR_PIPE_NOT_CONNECTED;
}

}  // namespace qorvel::hostfile

namespace qorvel {
namespace {

bool gStandardOutputClosed = false;

bool IsClosed(int fd) {
  const intptr_t handle = _get_osfhandle(fd);
  // -1 is an invalid descriptor, -2 one with no stream behind it.
  return handle == -1 || handle == -2 || handle == 0;
}

/// A process started with standard input closed may still have a C runtime descriptor 0
/// that leads to no handle of the system.
bool StandardInputHandleMissing() {
  const HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
  return handle == nullptr || handle == INVALID_HANDLE_VALUE;
}

}  // namespace

void OpenClosedStandardStreams() {
  gStandardInputClosed = IsClosed(0) || StandardInputHandleMissing();
  for (int fd = 0; fd <= 2; ++fd) {
    if (!IsClosed(fd)) continue;
    if (fd == 1) gStandardOutputClosed = true;
    const int null = _open("NUL", _O_RDWR | _O_BINARY);
    if (null != -1 && null != fd) {
      _dup2(null, fd);
      _close(null);
    }
  }
}

bool StandardOutputWasClosed() { return gStandardOutputClosed; }

bool StandardInputWasClosed() { return gStandardInputClosed; }

}  // namespace qorvel
