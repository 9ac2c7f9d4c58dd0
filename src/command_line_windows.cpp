#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "command_line.hpp"

namespace qorvel {
namespace {

bool gStandardOutputClosed = false;

bool IsClosed(int fd) {
  const intptr_t handle = _get_osfhandle(fd);
  return handle == -1 || handle == -2 || handle == 0;
}

}  // namespace

// Arguments arrive in the ANSI code page, which may take two bytes for one character.
size_t CountArgumentCharacters(std::string_view argument) {
  if (argument.empty()) return 0;
  const int characters = MultiByteToWideChar(CP_ACP, 0, argument.data(),
                                             static_cast<int>(argument.size()), nullptr, 0);
  return characters > 0 ? static_cast<size_t>(characters) : argument.size();
}

void OpenClosedStandardStreams() {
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

int CheckStandardOutputClose() { return 0; }

}  // namespace qorvel
