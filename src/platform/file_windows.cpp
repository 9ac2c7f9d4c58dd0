// Host file primitives on the Windows file API. Every open uses share mode 0, so no other
// handle, of this process or another, reaches a file while a LineFile holds it.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "platform/file.hpp"
#include "platform/line_file.hpp"

namespace qorvel::hostfile {
namespace {

// ---- Error mapping ----------------------------------------------------------------------

enum class Doing { kOpening, kReading, kWriting };

int MapError(DWORD error, Doing doing) {
  switch (error) {
    case ERROR_SUCCESS:
      return result::kOk;
    case ERROR_FILE_NOT_FOUND:
      return result::kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
      return result::kPathNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return result::kAccessDenied;
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return result::kInvalidName;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_WRITE_FAULT:
      if (doing == Doing::kWriting) return result::kDiskWriteError;
      return static_cast<int>(error);
    default:
      return static_cast<int>(error);
  }
}

int LastError(Doing doing) { return MapError(GetLastError(), doing); }

HANDLE AsHandle(Handle handle) { return reinterpret_cast<HANDLE>(handle.value); }

// ---- Files this program holds -----------------------------------------------------------

// A file's identity: the same file has the same identity under every name that leads to it.
struct FileId {
  DWORD volume = 0;
  DWORD indexHigh = 0;
  DWORD indexLow = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

bool IdentifyHandle(HANDLE handle, FileId& id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return false;
  id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  return true;
}

/// Identifies the file at `name` without reading or writing it: an open for no access at
/// all is allowed even while another handle holds the file with share mode 0.
bool IdentifyName(const char* name, FileId& id) {
  const HANDLE handle = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool known = IdentifyHandle(handle, id);
  CloseHandle(handle);
  return known;
}

// Every LineFile can hold one file; a few more slots leave room for temporary files.
constexpr int kHeldSlots = 64;

struct HeldFile {
  HANDLE handle = INVALID_HANDLE_VALUE;
  FileId id;
};

HeldFile gHeld[kHeldSlots];

void Hold(HANDLE handle) {
  FileId id;
  if (!IdentifyHandle(handle, id)) return;
  for (HeldFile& slot : gHeld) {
    if (slot.handle == INVALID_HANDLE_VALUE) {
      slot = {handle, id};
      return;
    }
  }
}

void Release(HANDLE handle) {
  for (HeldFile& slot : gHeld) {
    if (slot.handle == handle) slot = {};
  }
}

// ---- Opening ----------------------------------------------------------------------------

/// Keeps `opened` when it is a file on a disk; devices (CON, NUL, pipes) are refused with 5
/// so that no text of a file ever goes to the console or nowhere.
int Accept(HANDLE opened, Handle& handle) {
  if (GetFileType(opened) != FILE_TYPE_DISK) {
    CloseHandle(opened);
    return result::kAccessDenied;
  }
  Hold(opened);
  handle.value = reinterpret_cast<intptr_t>(opened);
  return result::kOk;
}

bool IsDirectory(const char* name) {
  const DWORD attributes = GetFileAttributesA(name);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int Open(const char* name, DWORD access, DWORD disposition, Handle& handle) {
  const HANDLE opened =
      CreateFileA(name, access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    // A directory is refused as access denied, whatever the file system said.
    if (IsDirectory(name)) return result::kAccessDenied;
    return LastError(Doing::kOpening);
  }
  return Accept(opened, handle);
}

// ---- Temporary files --------------------------------------------------------------------

/// Length of the directory part of `path`, its last separator included.
std::size_t DirectoryLength(const char* path) {
  std::size_t length = 0;
  for (std::size_t i = 0; path[i] != '\0'; ++i) {
    if (path[i] == '\\' || path[i] == '/' || path[i] == ':') length = i + 1;
  }
  return length;
}

/// The path a symbolic link at `target` finally leads to, in `resolved`; `target` itself
/// when it is no link.
int ResolveTarget(const char* target, char* resolved, std::size_t capacity) {
  const DWORD attributes = GetFileAttributesA(target);
  const bool isLink =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
  if (!isLink) {
    if (std::strlen(target) >= capacity) return result::kInvalidName;
    std::strcpy(resolved, target);
    return result::kOk;
  }
  const HANDLE link = CreateFileA(target, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (link == INVALID_HANDLE_VALUE) return LastError(Doing::kOpening);
  char final[MAX_PATH + 8];
  const DWORD length = GetFinalPathNameByHandleA(link, final, sizeof final, VOLUME_NAME_DOS);
  CloseHandle(link);
  if (length == 0 || length >= sizeof final) return result::kInvalidName;
  // "\\?\C:\dir\name" names the same file as "C:\dir\name", and
  // "\\?\UNC\server\share" the same as "\\server\share".
  const bool unc = std::strncmp(final, "\\\\?\\UNC\\", 8) == 0;
  const bool local = !unc && std::strncmp(final, "\\\\?\\", 4) == 0;
  const char* path = unc ? final + 6 : local ? final + 4 : final;
  if (std::strlen(path) >= capacity) return result::kInvalidName;
  std::strcpy(resolved, path);
  if (unc) resolved[0] = '\\';
  return result::kOk;
}

// ---- Renaming through a handle ---------------------------------------------------------

/// A FILE_RENAME_INFO that replaces the file at a given path. The path is made absolute
/// and given in the kernel's own form ("\??\C:\dir\name"), which every version of the
/// call takes the same way, rather than relative to some directory.
class RenameRequest {
 public:
  int Prepare(const char* target) {
    wchar_t wide[kPathCapacity];
    if (MultiByteToWideChar(CP_ACP, 0, target, -1, wide, kPathCapacity) <= 0) {
      return result::kInvalidName;
    }
    wchar_t full[kPathCapacity];
    const DWORD length = GetFullPathNameW(wide, kPathCapacity, full, nullptr);
    if (length == 0 || length >= kPathCapacity) return result::kInvalidName;
    std::memset(storage_, 0, sizeof storage_);
    FILE_RENAME_INFO* rename = info();
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    static constexpr wchar_t kPrefix[] = L"\\??\\";
    constexpr DWORD prefixLength = sizeof kPrefix / sizeof kPrefix[0] - 1;
    std::memcpy(rename->FileName, kPrefix, prefixLength * sizeof(wchar_t));
    std::memcpy(rename->FileName + prefixLength, full, (length + 1) * sizeof(wchar_t));
    rename->FileNameLength = (prefixLength + length) * sizeof(wchar_t);
    return result::kOk;
  }

  FILE_RENAME_INFO* info() { return reinterpret_cast<FILE_RENAME_INFO*>(storage_); }
  DWORD size() const { return sizeof storage_; }

 private:
  static constexpr DWORD kPathCapacity = 1024;
  alignas(FILE_RENAME_INFO) unsigned char storage_[sizeof(FILE_RENAME_INFO) +
                                                   (kPathCapacity + 8) * sizeof(wchar_t)];
};

}  // namespace

int OpenForReading(const char* name, Handle& handle) {
  return Open(name, GENERIC_READ, OPEN_EXISTING, handle);
}

int OpenForWriting(const char* name, Handle& handle) {
  return Open(name, GENERIC_WRITE, CREATE_ALWAYS, handle);
}

int CreateTemporaryBeside(const char* target, Handle& handle, char* temporaryName,
                          char* resolvedTarget, std::size_t capacity) {
  if (const int code = ResolveTarget(target, resolvedTarget, capacity)) return code;
  const std::size_t directory = DirectoryLength(resolvedTarget);
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const int length =
        std::snprintf(temporaryName, capacity, "%.*s~qorvel-%lu-%u.tmp",
                      static_cast<int>(directory), resolvedTarget, GetCurrentProcessId(), attempt);
    if (length < 0 || static_cast<std::size_t>(length) >= capacity) return result::kInvalidName;
    // DELETE access lets ReplaceWith rename the file through this very handle.
    const HANDLE opened = CreateFileA(temporaryName, GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened != INVALID_HANDLE_VALUE) return Accept(opened, handle);
    if (GetLastError() != ERROR_FILE_EXISTS) return LastError(Doing::kOpening);
  }
  return result::kAccessDenied;
}

int Read(Handle handle, char* buffer, std::size_t capacity, std::size_t& got) {
  got = 0;
  const DWORD wanted = capacity > (1u << 30) ? (1u << 30) : static_cast<DWORD>(capacity);
  DWORD read = 0;
  if (!ReadFile(AsHandle(handle), buffer, wanted, &read, nullptr)) {
    return LastError(Doing::kReading);
  }
  got = read;
  return result::kOk;
}

int Write(Handle handle, const char* data, std::size_t size) {
  while (size > 0) {
    const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(AsHandle(handle), data, chunk, &written, nullptr)) {
      return LastError(Doing::kWriting);
    }
    if (written == 0) return result::kDiskWriteError;
    data += written;
    size -= written;
  }
  return result::kOk;
}

int Sync(Handle handle) {
  if (!FlushFileBuffers(AsHandle(handle))) return LastError(Doing::kWriting);
  return result::kOk;
}

std::size_t Size(Handle handle) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(AsHandle(handle), &size) || size.QuadPart < 0) return 0;
  return static_cast<std::size_t>(size.QuadPart);
}

int ReplaceWith(Handle handle, const char* temporaryName, const char* target) {
  (void)temporaryName;
  // Renamed through the open handle, so the file stays held with share mode 0 throughout:
  // a rename by name (MoveFileExA) needs a handle that shares deletion, which would let
  // other programs delete or rename the saved file while it is held. The flush afterwards
  // does what MOVEFILE_WRITE_THROUGH does: the rename is on the disk when this returns.
  // Windows refuses to replace a read-only file; not every file system says so itself.
  const DWORD attributes = GetFileAttributesA(target);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    return result::kAccessDenied;
  }
  RenameRequest request;
  if (const int code = request.Prepare(target)) return code;
  if (!SetFileInformationByHandle(AsHandle(handle), FileRenameInfo, request.info(),
                                  request.size())) {
    return LastError(Doing::kWriting);
  }
  return Sync(handle);
}

int Close(Handle& handle) {
  const HANDLE closing = AsHandle(handle);
  handle = {};
  Release(closing);
  if (!CloseHandle(closing)) return LastError(Doing::kWriting);
  return result::kOk;
}

int Remove(const char* name) {
  if (!DeleteFileA(name)) {
    if (IsDirectory(name)) return result::kAccessDenied;
    return LastError(Doing::kOpening);
  }
  return result::kOk;
}

bool IsHeldOpen(const char* name) {
  FileId id;
  if (!IdentifyName(name, id)) return false;
  for (const HeldFile& slot : gHeld) {
    if (slot.handle != INVALID_HANDLE_VALUE && slot.id == id) return true;
  }
  return false;
}

}  // namespace qorvel::hostfile
