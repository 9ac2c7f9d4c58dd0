// File copies and identities on Windows: one read/write loop through the caller's buffer.

#include <windows.h>

#include <algorithm>

#include "platform/file_copy.hpp"
#include "platform/line_file.hpp"

namespace qorvel::hostfile {

// Each copy is one Read into the caller's buffer and one Write of what arrived, so `capacity`
// bounds a call as `maxBytes` does. Identities here are default ones, which compare equal to each
// other: test Known() before taking equality for an unchanged file.
Identity IdentityOf(Handle) { return {}; }

Identity IdentityOfName(const HostName&) { return {}; }

bool CopiesInKernel() { return false; }

int CopyAcross(Handle from, Handle to, std::size_t maxBytes, char* buffer, std::size_t capacity,
               std::size_t& copied) {
  // With `maxBytes` 1000 and `capacity` 400, at most 400 bytes move.
  if (const int code = Read(from, buffer, std::min(maxBytes, capacity), copied); code != 0) {
    return code;
  }
  return copied == 0 ? result::kOk : Write(to, buffer, copied);
}

int SeekToStart(Handle handle) {
  const LARGE_INTEGER start{};
  if (SetFilePointerEx(reinterpret_cast<HANDLE>(handle.value), start, nullptr, FILE_BEGIN)) {
    return result::kOk;
  }
  return static_cast<int>(GetLastError());
}

}  // namespace qorvel::hostfile
