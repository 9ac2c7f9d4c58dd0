// Work-file holds on Windows: a named event per held file, its name made from the file's
// identity (volume serial number and file index). No handle of the file itself is kept, so a
// text editor, this program's own exclusive opens and deleting the file all go on as without
// the hold; another program's Split finds the event by its name. The event goes when the
// hold is let go or the program ends.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "platform/file.hpp"
#include "platform/file_id_windows.hpp"
#include "platform/host_error.hpp"
#include "platform/host_name.hpp"
#include "platform/line_file.hpp"
#include "platform/runtime_error.hpp"
#include "platform/work_file_hold.hpp"

namespace qorvel {
namespace {

/// `name` NUL-terminated for the file functions.
class SystemName {
 public:
  explicit SystemName(std::string_view name) : name_(HostName::FromCp866(name)) {}
  const wchar_t* get() const { return static_cast<const wchar_t*>(name_.host()); }

 private:
  HostName name_;
};

struct HeldFile {
  HANDLE event = nullptr;
  FileId id;
  bool earlier = false;  ///< taken by a Split before the one now holding its files
};

HeldFile heldFiles[kMaxWorkFileHolds];

HeldFile* FindHold(const FileId& id) {
  for (HeldFile& held : heldFiles) {
    if (held.event != nullptr && held.id == id) return &held;
  }
  return nullptr;
}

bool IsHeld(const FileId& id) { return FindHold(id) != nullptr; }

/// A file held already counts as held by the Split now holding.
bool RenewHold(const FileId& id) {
  HeldFile* held = FindHold(id);
  if (held != nullptr) held->earlier = false;
  return held != nullptr;
}

HeldFile* FreeSlot() {
  for (HeldFile& held : heldFiles) {
    if (held.event == nullptr) return &held;
  }
  return nullptr;
}

/// The name of the event that stands for a hold on the file `id`, the same in every
/// program of this session.
class HoldName {
 public:
  explicit HoldName(const FileId& id) {
    std::snprintf(text_, sizeof text_, "Local\\QORVEL-work-file-%08lx-%08lx%08lx",
                  static_cast<unsigned long>(id.volume), static_cast<unsigned long>(id.indexHigh),
                  static_cast<unsigned long>(id.indexLow));
  }
  const char* get() const { return text_; }

 private:
  char text_[64];
};

bool IsPlainFile(const wchar_t* name) {
  const DWORD attributes = GetFileAttributesW(name);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void SetReason(Line& reason, DWORD error) { reason.Assign(hostfile::HostErrorText(error)); }

/// True when another program has a hold on the file `id`.
bool HeldByAnotherProgram(const FileId& id) {
  if (IsHeld(id)) return false;
  const HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, HoldName(id).get());
  if (event == nullptr) return false;
  CloseHandle(event);
  return true;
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
  const DWORD attributes = GetFileAttributesW(path.get());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // Neither a directory nor a read-only file can be replaced by the work file.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      reason.Assign("Is a directory");
      return false;
    }
    if (attributes & FILE_ATTRIBUTE_READONLY) {
      reason.Assign("File is read-only");
      return false;
    }
    return true;
  }
  // A missing file is made anew; a name too long for the file system says so here.
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND) return true;
  SetReason(reason, error);
  return false;
}

bool WorkFileHeldElsewhere(std::string_view name) {
  return WorkFileHeldElsewhere(HostName::FromCp866(name));
}

bool WorkFileHeldElsewhere(const HostName& name) {
  const wchar_t* path = static_cast<const wchar_t*>(name.host());
  FileId id;
  if (!IsPlainFile(path) || !IdentifyName(path, id)) return false;
  return !hostfile::IsHeldOpen(name) && HeldByAnotherProgram(id);
}

// Deleting the file and renaming another over it both open it for deletion: an open of
// another program that does not share deletion refuses that open, and so this probe.
bool WorkFileOpenElsewhere(std::string_view name) {
  const HostName host = HostName::FromCp866(name);
  const wchar_t* path = static_cast<const wchar_t*>(host.host());
  if (!IsPlainFile(path) || hostfile::IsHeldOpen(host)) return false;
  const HANDLE probe =
      CreateFileW(path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

[[gnu::noinline]] void RemoveWorkFile(std::string_view name) {
  void* callSite = __builtin_return_address(0);
  if (DeleteFileW(SystemName(name).get())) return;
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND) return;
  hostfile::SetFailureReason(hostfile::HostErrorText(error));
  RaiseRuntimeError(
      error == ERROR_SHARING_VIOLATION ? result::kAccessDenied : static_cast<int>(error), callSite);
}

bool HoldWorkFile(std::string_view name) {
  const SystemName path(name);
  FileId id;
  if (!IsPlainFile(path.get()) || !IdentifyName(path.get(), id) || RenewHold(id)) return true;
  HeldFile* slot = FreeSlot();
  if (slot == nullptr) return true;
  // Made and found in one step: of two programs holding one file, one finds the other's.
  const HANDLE event = CreateEventA(nullptr, TRUE, FALSE, HoldName(id).get());
  if (event == nullptr) return true;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(event);
    return false;
  }
  *slot = {event, id, false};
  return true;
}

void MarkWorkFileHoldsEarlier() {
  for (HeldFile& held : heldFiles) held.earlier = true;
}

void ReleaseEarlierWorkFileHolds() {
  for (HeldFile& held : heldFiles) {
    if (held.event == nullptr || !held.earlier) continue;
    CloseHandle(held.event);
    held = HeldFile{};
  }
}

void ReleaseWorkFileHolds() {
  MarkWorkFileHoldsEarlier();
  ReleaseEarlierWorkFileHolds();
}

}  // namespace qorvel
