// Work-file holds on Windows: a handle per held file, open for reading and sharing reading
// and writing but not deletion. A text editor still opens the file, and this program's own
// reads share reading with the hold (file_windows.cpp asks IsWorkFileHeldHere); another
// program cannot open it for deletion, which replacing or deleting the file needs, and that
// is how its Split sees the hold.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/file.hpp"
#include "platform/work_file_hold.hpp"

namespace qorvel {
namespace {

/// `name` NUL-terminated for the file functions.
class SystemName {
 public:
  explicit SystemName(std::string_view name) {
    const std::size_t length = std::min(name.size(), sizeof text_ - 1);
    std::memcpy(text_, name.data(), length);
    text_[length] = '\0';
  }
  const char* get() const { return text_; }

 private:
  char text_[1024];
};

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

/// An open for no access at all, allowed whatever other handles share.
bool IdentifyName(const char* name, FileId& id) {
  const HANDLE handle = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool known = IdentifyHandle(handle, id);
  CloseHandle(handle);
  return known;
}

struct HeldFile {
  HANDLE handle = INVALID_HANDLE_VALUE;
  FileId id;
};

// One hold per texture slot; the program allocates nothing while it runs.
constexpr int kMaxHolds = 8;
HeldFile heldFiles[kMaxHolds];

bool IsHeld(const FileId& id) {
  return std::any_of(std::begin(heldFiles), std::end(heldFiles), [&id](const HeldFile& held) {
    return held.handle != INVALID_HANDLE_VALUE && held.id == id;
  });
}

HeldFile* FreeSlot() {
  for (HeldFile& held : heldFiles) {
    if (held.handle == INVALID_HANDLE_VALUE) return &held;
  }
  return nullptr;
}

bool IsPlainFile(const char* name) {
  const DWORD attributes = GetFileAttributesA(name);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

/// The system's text for `error`, without its line end and final full stop.
void SetReason(Line& reason, DWORD error) {
  char text[256];
  DWORD length = FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
      nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text, nullptr);
  while (length > 0 && std::strchr(" .\r\n", text[length - 1]) != nullptr) --length;
  if (length == 0) {
    length = static_cast<DWORD>(std::snprintf(text, sizeof text, "error %lu", error));
  }
  reason.Assign(std::string_view(text, length));
}

}  // namespace

FileSameness CompareFiles(std::string_view a, std::string_view b) {
  FileId first;
  FileId second;
  if (!IdentifyName(SystemName(a).get(), first) || !IdentifyName(SystemName(b).get(), second)) {
    return FileSameness::kNotBothThere;
  }
  return first == second ? FileSameness::kSameFile : FileSameness::kDifferentFiles;
}

bool CanCreateWorkFile(std::string_view name, Line& reason) {
  const SystemName path(name);
  const DWORD attributes = GetFileAttributesA(path.get());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // Neither a directory nor a read-only file can be replaced by the work file.
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) {
      SetReason(reason, ERROR_ACCESS_DENIED);
      return false;
    }
    return true;
  }
  const DWORD error = GetLastError();
  if (error != ERROR_FILE_NOT_FOUND) {
    SetReason(reason, error);
    return false;
  }
  // The file functions used here take paths of fewer than MAX_PATH characters.
  char full[MAX_PATH];
  const DWORD length = GetFullPathNameA(path.get(), sizeof full, full, nullptr);
  if (length == 0 || length >= sizeof full) {
    SetReason(reason, ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  return true;
}

bool WorkFileHeldElsewhere(std::string_view name) {
  const SystemName path(name);
  if (!IsPlainFile(path.get())) return false;
  if (IsWorkFileHeldHere(path.get()) || hostfile::IsHeldOpen(path.get())) return false;
  const HANDLE probe =
      CreateFileA(path.get(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
  CloseHandle(probe);
  return false;
}

bool HoldWorkFile(std::string_view name) {
  const SystemName path(name);
  if (!IsPlainFile(path.get()) || IsWorkFileHeldHere(path.get())) return true;
  // A file this program's LineFiles hold cannot take a hold beside them; it is free of others.
  if (hostfile::IsHeldOpen(path.get())) return true;
  if (WorkFileHeldElsewhere(name)) return false;
  HeldFile* slot = FreeSlot();
  if (slot == nullptr) return true;
  const HANDLE handle = CreateFileA(path.get(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return GetLastError() != ERROR_SHARING_VIOLATION;
  FileId id;
  if (!IdentifyHandle(handle, id)) {
    CloseHandle(handle);
    return true;
  }
  *slot = {handle, id};
  return true;
}

void ReleaseWorkFileHolds() {
  for (HeldFile& held : heldFiles) {
    if (held.handle != INVALID_HANDLE_VALUE) CloseHandle(held.handle);
    held = HeldFile{};
  }
}

bool IsWorkFileHeldHere(const char* name) {
  FileId id;
  return IdentifyName(name, id) && IsHeld(id);
}

}  // namespace qorvel
