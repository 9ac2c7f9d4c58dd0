// File identities and rewinding on Windows, where no file state is told apart.

#include <windows.h>

#include "platform/file_state.hpp"
#include "platform/result_codes.hpp"

namespace qorvel::hostfile {

Identity IdentityOf(Handle) { return {}; }

Identity IdentityOfName(const HostName&) { return {}; }

bool TellsFileStates() { return false; }

int SeekToStart(Handle handle) {
  const LARGE_INTEGER start{};
  if (SetFilePointerEx(reinterpret_cast<HANDLE>(handle.value), start, nullptr, FILE_BEGIN)) {
    return result::kOk;
  }
  return static_cast<int>(GetLastError());
}

}  // namespace qorvel::hostfile
