#pragma once

// A file's identity on Windows, for the files of this host that tell files apart by more
// than their names. Included by *_windows.cpp files only.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace qorvel {

/// The same file has the same identity under every name that leads to it.
struct FileId {
  DWORD volume = 0;
  DWORD indexHigh = 0;
  DWORD indexLow = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

/// The identity of the file `handle` is open on; false when the host cannot tell.
inline bool IdentifyHandle(HANDLE handle, FileId& id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return false;
  id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  return true;
}

/// Identifies the file at `name` without reading or writing it: an open for no access at
/// all is allowed even while another handle holds the file with share mode 0.
inline bool IdentifyName(const wchar_t* name, FileId& id) {
  const HANDLE handle = CreateFileW(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool known = IdentifyHandle(handle, id);
  CloseHandle(handle);
  return known;
}

}  // namespace qorvel
