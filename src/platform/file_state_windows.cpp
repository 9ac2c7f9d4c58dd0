// File identities and rewinding on Windows: the volume serial and file index tell one file
// from another, its size and last-write and change times one state of it from a later one.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/file_state.hpp"
#include "platform/result_codes.hpp"

namespace qorvel::hostfile {
namespace {

HANDLE AsHandle(Handle handle) { return reinterpret_cast<HANDLE>(handle.value); }

/// A file time (100 ns steps since 1601) in nanoseconds since 1970, as Identity counts.
int64_t Nanoseconds(int64_t fileTime) {
  constexpr int64_t kStepsTo1970 = 116444736000000000;
  return (fileTime - kStepsTo1970) * 100;
}

int64_t Nanoseconds(const FILETIME& time) {
  return Nanoseconds(static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) |
                                          time.dwLowDateTime));
}

Identity IdentityFrom(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return {};
  Identity identity{
      info.dwVolumeSerialNumber,
      (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
      (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
      Nanoseconds(info.ftLastWriteTime),
      0,
  };
  // The change time, where the file system keeps one, also moves when a writer puts the
  // last-write time back.
  FILE_BASIC_INFO basic;
  if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) &&
      basic.ChangeTime.QuadPart != 0) {
    identity.changed = Nanoseconds(basic.ChangeTime.QuadPart);
  }
  return identity;
}

}  // namespace

Identity IdentityOf(Handle handle) { return IdentityFrom(AsHandle(handle)); }

// Reading the attributes meets no share mode: the file is found even while another handle
// holds it with share mode 0, as a LineFile does.
Identity IdentityOfName(const HostName& name) {
  if (!name.usable()) return {};
  const HANDLE handle = CreateFileW(static_cast<const wchar_t*>(name.host()), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  const Identity identity = IdentityFrom(handle);
  CloseHandle(handle);
  return identity;
}

bool TellsFileStates() { return true; }

int SeekToStart(Handle handle) {
  const LARGE_INTEGER start{};
  if (SetFilePointerEx(AsHandle(handle), start, nullptr, FILE_BEGIN)) return result::kOk;
  return static_cast<int>(GetLastError());
}

}  // namespace qorvel::hostfile
