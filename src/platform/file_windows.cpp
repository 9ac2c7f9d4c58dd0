// Host file primitives on the Windows file API. Every open uses share mode 0, so no other
// handle, of this process or another, reaches a file while a LineFile holds it; a shared
// read shares reading alone, so it stands beside other shared reads and keeps out, and is
// kept out by, every open of share mode 0.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// clang-format off
#include <aclapi.h>
// clang-format on

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <limits>

#include "platform/fault_injection.hpp"
#include "platform/file.hpp"
#include "platform/file_id_windows.hpp"
#include "platform/file_names_windows.hpp"
#include "platform/host_error.hpp"
#include "platform/result_codes.hpp"

namespace qorvel::hostfile {
namespace {

// ---- System calls -----------------------------------------------------------------------
// Every file call this file makes goes through one of these wrappers, so that a test can
// make a chosen one fail with a chosen Windows error code. Each returns what the call
// returns, with the error for GetLastError set on failure.

long operationCount = 0;
long faultAt = 0;  // the operation that fails; 0 (never reached) when none is armed
DWORD faultError = 0;

/// Counts one file operation; true, with the last error set, when it is the one to fail.
bool FaultInjected() {
  if (++operationCount != faultAt) return false;
  SetLastError(faultError);
  return true;
}

HANDLE SysCreateFile(const wchar_t* name, DWORD access, DWORD share, DWORD disposition,
                     DWORD flags) {
  if (FaultInjected()) return INVALID_HANDLE_VALUE;
  return CreateFileW(name, access, share, nullptr, disposition, flags, nullptr);
}
BOOL SysReadFile(HANDLE handle, void* buffer, DWORD wanted, DWORD& read) {
  return !FaultInjected() && ReadFile(handle, buffer, wanted, &read, nullptr);
}
BOOL SysWriteFile(HANDLE handle, const void* data, DWORD size, DWORD& written) {
  return !FaultInjected() && WriteFile(handle, data, size, &written, nullptr);
}
BOOL SysFlushFileBuffers(HANDLE handle) { return !FaultInjected() && FlushFileBuffers(handle); }
BOOL SysCloseHandle(HANDLE handle) {
  // An injected failure still releases the handle, as a real failing close does.
  if (FaultInjected()) {
    const DWORD error = GetLastError();
    CloseHandle(handle);
    SetLastError(error);
    return FALSE;
  }
  return CloseHandle(handle);
}
DWORD SysGetFileAttributes(const wchar_t* name) {
  return FaultInjected() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(name);
}
BOOL SysDeleteFile(const wchar_t* name) { return !FaultInjected() && DeleteFileW(name); }
BOOL SysSetFileInformation(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS kind, void* info, DWORD size) {
  return !FaultInjected() && SetFileInformationByHandle(handle, kind, info, size);
}
BOOL SysGetFileInformation(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS kind, void* info, DWORD size) {
  return !FaultInjected() && GetFileInformationByHandleEx(handle, kind, info, size);
}
BOOL SysGetFileSize(HANDLE handle, LARGE_INTEGER& size) {
  return !FaultInjected() && GetFileSizeEx(handle, &size);
}
BOOL SysSetFilePointerToEnd(HANDLE handle) {
  LARGE_INTEGER none{};
  return !FaultInjected() && SetFilePointerEx(handle, none, nullptr, FILE_END);
}
DWORD SysGetFinalPathName(HANDLE handle, wchar_t* path, DWORD capacity) {
  return FaultInjected() ? 0 : GetFinalPathNameByHandleW(handle, path, capacity, VOLUME_NAME_DOS);
}
/// The access list of the open file `handle`; the error code, not the last error, on failure.
DWORD SysGetAccessList(HANDLE handle, PACL& acl, PSECURITY_DESCRIPTOR& descriptor) {
  if (FaultInjected()) return faultError;
  return GetSecurityInfo(handle, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl,
                         nullptr, &descriptor);
}
DWORD SysGetNamedAccessList(const wchar_t* name, PACL& acl, PSECURITY_DESCRIPTOR& descriptor) {
  if (FaultInjected()) return faultError;
  return GetNamedSecurityInfoW(name, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                               &acl, nullptr, &descriptor);
}
DWORD SysSetAccessList(HANDLE handle, PACL acl) {
  if (FaultInjected()) return faultError;
  return SetSecurityInfo(handle, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, acl,
                         nullptr);
}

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

char failureReason[128] = "";

void SetReason(const char* reason) {
  std::snprintf(failureReason, sizeof failureReason, "%s", reason);
}

/// The host's words for `error`, from the one table of them.
void SetReasonFor(DWORD error) { SetReason(HostErrorText(error)); }

int LastError(Doing doing) {
  const DWORD error = GetLastError();
  SetReasonFor(error);
  return MapError(error, doing);
}

const wchar_t* Wide(const HostName& name) { return static_cast<const wchar_t*>(name.host()); }

HANDLE AsHandle(Handle handle) { return reinterpret_cast<HANDLE>(handle.value); }

// ---- Files this program holds -----------------------------------------------------------

// Every LineFile can hold one file; a few more slots leave room for temporary files.
constexpr int kHeldSlots = 64;

struct HeldFile {
  HANDLE handle = INVALID_HANDLE_VALUE;
  FileId id;
  DWORD access = 0;  ///< as the file was opened
};

HeldFile gHeld[kHeldSlots];

void Hold(HANDLE handle, DWORD access) {
  FileId id;
  if (!IdentifyHandle(handle, id)) return;
  for (HeldFile& slot : gHeld) {
    if (slot.handle == INVALID_HANDLE_VALUE) {
      slot = {handle, id, access};
      return;
    }
  }
}

/// The access `handle` was opened with; 0 when it is none of this program's holds.
DWORD HeldAccess(Handle handle) {
  for (const HeldFile& slot : gHeld) {
    if (handle.IsOpen() && slot.handle == reinterpret_cast<HANDLE>(handle.value)) {
      return slot.access;
    }
  }
  return 0;
}

void Release(HANDLE handle) {
  for (HeldFile& slot : gHeld) {
    if (slot.handle == handle) slot = {};
  }
}

// ---- Opening ----------------------------------------------------------------------------

/// 5, for a device (CON, NUL, a pipe) where a file on a disk is wanted.
int RefuseDevice() {
  SetReason("Not a file on a disk");
  return result::kAccessDenied;
}

/// Keeps `opened`, opened with `access`, when it is a file on a disk; devices are refused
/// so that no text of a file ever goes to the console or nowhere.
int Accept(HANDLE opened, DWORD access, Handle& handle) {
  if (GetFileType(opened) != FILE_TYPE_DISK) {
    CloseHandle(opened);
    return RefuseDevice();
  }
  Hold(opened, access);
  handle.value = reinterpret_cast<intptr_t>(opened);
  return result::kOk;
}

bool IsDirectory(const wchar_t* name) {
  const DWORD attributes = SysGetFileAttributes(name);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int Open(const wchar_t* name, DWORD access, DWORD disposition, Handle& handle, DWORD share = 0) {
  const HANDLE opened = SysCreateFile(name, access, share, disposition, FILE_ATTRIBUTE_NORMAL);
  if (opened == INVALID_HANDLE_VALUE) {
    // A directory is refused as access denied, whatever the file system said.
    if (IsDirectory(name)) {
      SetReason("Is a directory");
      return result::kAccessDenied;
    }
    return LastError(Doing::kOpening);
  }
  return Accept(opened, access, handle);
}

// ---- Replacement files ------------------------------------------------------------------

constexpr std::size_t kPathUnits = Replacement::kPathBytes / sizeof(wchar_t);

wchar_t* WidePath(char* bytes) { return reinterpret_cast<wchar_t*>(bytes); }

/// Length of the directory part of `path`, its last separator included.
std::size_t DirectoryLength(const wchar_t* path) {
  std::size_t length = 0;
  for (std::size_t i = 0; path[i] != L'\0'; ++i) {
    if (path[i] == L'\\' || path[i] == L'/' || path[i] == L':') length = i + 1;
  }
  return length;
}

bool CopyWide(wchar_t* out, std::size_t capacity, const wchar_t* text) {
  const std::size_t length = std::wcslen(text);
  if (length >= capacity) return false;
  std::wmemcpy(out, text, length + 1);
  return true;
}

/// The path a symbolic link at `target` finally leads to, in `resolved`; `target` itself
/// when it is no link.
int ResolveTarget(const wchar_t* target, wchar_t* resolved, std::size_t capacity) {
  const DWORD attributes = SysGetFileAttributes(target);
  const bool isLink =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
  if (!isLink) {
    if (!CopyWide(resolved, capacity, target)) return result::kInvalidName;
    return result::kOk;
  }
  const HANDLE link =
      SysCreateFile(target, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (link == INVALID_HANDLE_VALUE) return LastError(Doing::kOpening);
  wchar_t final[kPathUnits];
  const DWORD length = SysGetFinalPathName(link, final, kPathUnits);
  CloseHandle(link);
  if (length == 0 || length >= kPathUnits) return result::kInvalidName;
  // "\\?\C:\dir\name" names the same file as "C:\dir\name", and
  // "\\?\UNC\server\share" the same as "\\server\share".
  const bool unc = std::wcsncmp(final, L"\\\\?\\UNC\\", 8) == 0;
  const bool local = !unc && std::wcsncmp(final, L"\\\\?\\", 4) == 0;
  const wchar_t* path = unc ? final + 6 : local ? final + 4 : final;
  if (!CopyWide(resolved, capacity, path)) return result::kInvalidName;
  if (unc) resolved[0] = L'\\';
  return result::kOk;
}

/// A number that differs from call to call and from process to process, for temporary
/// names: under some hosts every run gets the same process id.
unsigned long long RandomPart() {
  static unsigned long long state = 0;
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  state += 0x9E3779B97F4A7C15ull ^ static_cast<unsigned long long>(counter.QuadPart) ^
           (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^
           reinterpret_cast<std::uintptr_t>(&counter);
  unsigned long long mixed = state;
  mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9ull;
  mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EBull;
  return mixed ^ (mixed >> 31);
}

/// Marks the open file `handle` to vanish when it is closed (or the process ends), or
/// takes that mark off again.
bool MarkForDeletion(HANDLE handle, bool deleteIt) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = deleteIt ? TRUE : FALSE;
  return SysSetFileInformation(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

/// Creates "~qorvel-RANDOM.tmp" in the directory of the resolved target, a name no other
/// file has (CREATE_NEW, retried with another random part), marked to vanish until the
/// commit.
int CreateReplacementFile(Replacement& replacement, Handle& handle) {
  const wchar_t* target = WidePath(replacement.target);
  wchar_t* temporary = WidePath(replacement.temporary);
  const int directory = static_cast<int>(DirectoryLength(target));
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const int length = std::swprintf(temporary, kPathUnits, L"%.*ls~qorvel-%016llx.tmp", directory,
                                     target, RandomPart());
    if (length < 0 || static_cast<std::size_t>(length) >= kPathUnits) return result::kInvalidName;
    // DELETE access lets the commit rename the file through this very handle; the rest
    // lets it compare the file's attributes and access list with the target's and set them.
    constexpr DWORD kAccess = GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC |
                              FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;
    const HANDLE opened = SysCreateFile(temporary, kAccess, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    if (opened == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return LastError(Doing::kOpening);
    }
    MarkForDeletion(opened, true);
    return Accept(opened, GENERIC_WRITE, handle);
  }
  SetReason("No free temporary name");
  return result::kAccessDenied;
}

// ---- Renaming through a handle ---------------------------------------------------------

/// A FILE_RENAME_INFO that replaces the file at a given path. The path is made absolute
/// and given in the kernel's own form ("\??\C:\dir\name"), which every version of the
/// call takes the same way, rather than relative to some directory.
class RenameRequest {
 public:
  int Prepare(const wchar_t* target) {
    wchar_t full[kPathCapacity];
    const DWORD length = GetFullPathNameW(target, kPathCapacity, full, nullptr);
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
  static constexpr DWORD kPathCapacity = 4096;
  alignas(FILE_RENAME_INFO) unsigned char storage_[sizeof(FILE_RENAME_INFO) +
                                                   (kPathCapacity + 8) * sizeof(wchar_t)];
};

/// The attributes a replacement takes over from its target.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

/// Gives the new file `handle` the attributes (hidden, archive, ...) of `target`, where
/// they differ from its own.
void CopyAttributes(HANDLE handle, const wchar_t* target) {
  const DWORD wanted = SysGetFileAttributes(target);
  FILE_BASIC_INFO basic{};
  if (wanted == INVALID_FILE_ATTRIBUTES ||
      !SysGetFileInformation(handle, FileBasicInfo, &basic, sizeof basic)) {
    return;
  }
  if ((basic.FileAttributes & kKeptAttributes) == (wanted & kKeptAttributes)) return;
  // Zero times leave the file's times as they are.
  FILE_BASIC_INFO changed{};
  changed.FileAttributes =
      (wanted & kKeptAttributes) != 0 ? wanted & kKeptAttributes : FILE_ATTRIBUTE_NORMAL;
  SysSetFileInformation(handle, FileBasicInfo, &changed, sizeof changed);
}

/// True when the two access lists (either may be null: no list) hold the same entries.
bool SameAccessList(PACL a, PACL b) {
  if (a == nullptr || b == nullptr) return a == b;
  ACL_SIZE_INFORMATION sizeA{}, sizeB{};
  if (!GetAclInformation(a, &sizeA, sizeof sizeA, AclSizeInformation) ||
      !GetAclInformation(b, &sizeB, sizeof sizeB, AclSizeInformation)) {
    return false;
  }
  return sizeA.AceCount == sizeB.AceCount && sizeA.AclBytesInUse == sizeB.AclBytesInUse &&
         std::memcmp(a, b, sizeA.AclBytesInUse) == 0;
}

/// Gives the new file `handle` the access list of `target`, where it differs from its own.
/// Left as it is, an equal list is not set again: wine turns a list that is set into Unix
/// permissions it cannot all express (a 0644 file would come out 0775), and a folder's
/// inherited entries stay inherited.
void CopyAccessList(HANDLE handle, const wchar_t* target) {
  PACL wanted = nullptr;
  PSECURITY_DESCRIPTOR wantedDescriptor = nullptr;
  if (SysGetNamedAccessList(target, wanted, wantedDescriptor) != ERROR_SUCCESS) return;
  PACL own = nullptr;
  PSECURITY_DESCRIPTOR ownDescriptor = nullptr;
  const bool known = SysGetAccessList(handle, own, ownDescriptor) == ERROR_SUCCESS;
  if (!known || !SameAccessList(own, wanted)) SysSetAccessList(handle, wanted);
  if (known) LocalFree(ownDescriptor);
  LocalFree(wantedDescriptor);
}

/// Gives the new file `handle` the attributes and the access list of the existing
/// `target`. Where the file system keeps no access lists, or this user may not set them,
/// the file keeps what its folder gives: the data matter more.
void CopyOwnership(HANDLE handle, const wchar_t* target) {
  CopyAttributes(handle, target);
  CopyAccessList(handle, target);
}

/// True when another LineFile than `own` holds the file with identity `id`.
bool HeldByAnother(const FileId& id, Handle own) {
  for (const HeldFile& slot : gHeld) {
    if (slot.handle != INVALID_HANDLE_VALUE && slot.id == id && slot.handle != AsHandle(own)) {
      return true;
    }
  }
  return false;
}

/// Opens `target` for deleting, sharing everything, and lets it go again: replacing it
/// meets the same checks (another program's open that does not share deletion, an access
/// list that denies deleting it), so they are met before anything is written.
int ProbeReplace(const wchar_t* target) {
  const HANDLE probe =
      SysCreateFile(target, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (probe == INVALID_HANDLE_VALUE) return LastError(Doing::kOpening);
  CloseHandle(probe);
  return result::kOk;
}

/// What stands in the way of replacing the existing `target`: a directory, the read-only
/// attribute (Windows refuses to replace such a file), a hold of another LineFile than
/// `own`, or what ProbeReplace finds. The file `own` holds cannot be probed without letting
/// it go; what that hold hides is found at the replace, which then fails and leaves the
/// file as it was.
int RefuseExistingTarget(const wchar_t* target, DWORD attributes, Handle own) {
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    SetReason("Is a directory");
    return result::kAccessDenied;
  }
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    SetReason("File is read-only");
    return result::kAccessDenied;
  }
  FileId id;
  const bool known = IdentifyName(target, id);
  if (known && HeldByAnother(id, own)) {
    SetReason("File is in use by this program");
    return result::kAccessDenied;
  }
  FileId ownId;
  const bool isOwn =
      own.IsOpen() && (!known || (IdentifyHandle(AsHandle(own), ownId) && ownId == id));
  return isOwn ? result::kOk : ProbeReplace(target);
}

/// 123 for a path whose last part Windows refuses as a file's name (a character it refuses,
/// "a<b.t3d"), 5 for one it takes as a device ("CON", "con.t3d"); else 0.
int RefuseName(const wchar_t* path) {
  std::wstring_view name(path);
  const std::size_t separator = name.find_last_of(L"\\/");
  if (separator != std::wstring_view::npos) {
    name.remove_prefix(separator + 1);
  } else if (name.size() >= 2 && name[1] == L':') {
    name.remove_prefix(2);  // a drive's current folder: "C:brush.t3d"
  }
  switch (ClassifyWideFileName(name)) {
    case WideFileName::kRefused:
      SetReasonFor(ERROR_INVALID_NAME);
      return result::kInvalidName;
    case WideFileName::kDevice:
      return RefuseDevice();
    default:
      return result::kOk;
  }
}

/// After a replace that failed: the target's old file, let go for the replace, held again
/// with its earlier access (a file open for writing from its end on). Where that fails it
/// stays let go.
void TakeBackReplaced(Replacement& replacement, DWORD access) {
  const DWORD kept = access & (GENERIC_READ | GENERIC_WRITE);
  if (kept == 0) return;
  Handle reopened;
  if (Open(WidePath(replacement.target), kept, OPEN_EXISTING, reopened) != result::kOk) return;
  if ((kept & GENERIC_WRITE) != 0) SysSetFilePointerToEnd(AsHandle(reopened));
  replacement.replaced = reopened;
}

}  // namespace

int OpenForReading(const HostName& name, Handle& handle) {
  return Open(Wide(name), GENERIC_READ, OPEN_EXISTING, handle);
}

int OpenForSharedReading(const HostName& name, Handle& handle) {
  return Open(Wide(name), GENERIC_READ, OPEN_EXISTING, handle, FILE_SHARE_READ);
}

int OpenForWriting(const HostName& name, Handle& handle) {
  return Open(Wide(name), GENERIC_WRITE, CREATE_ALWAYS, handle);
}

int BeginReplacement(const HostName& target, Handle own, Replacement& replacement, Handle& handle) {
  replacement.anonymous = replacement.targetExisted = false;
  wchar_t* resolved = WidePath(replacement.target);
  if (const int code = ResolveTarget(Wide(target), resolved, kPathUnits)) return code;
  if (const int code = RefuseName(resolved)) return code;
  const DWORD attributes = SysGetFileAttributes(resolved);
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    replacement.targetExisted = true;
    if (const int code = RefuseExistingTarget(resolved, attributes, own)) return code;
  } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
    return LastError(Doing::kOpening);
  }
  return CreateReplacementFile(replacement, handle);
}

namespace {

/// What stands in the way of the folder of the resolved path `resolved` taking a new file:
/// a folder that is not there, or is no folder.
int RefuseFolder(const wchar_t* resolved) {
  const std::size_t length = DirectoryLength(resolved);
  if (length == 0) return result::kOk;
  wchar_t folder[kPathUnits];
  std::wmemcpy(folder, resolved, length);
  folder[length] = L'\0';
  const DWORD folderAttributes = GetFileAttributesW(folder);
  if (folderAttributes == INVALID_FILE_ATTRIBUTES) return LastError(Doing::kOpening);
  if ((folderAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    SetReasonFor(ERROR_PATH_NOT_FOUND);
    return result::kPathNotFound;
  }
  return result::kOk;
}

}  // namespace

int CheckReplaceable(const HostName& target, Handle own) {
  wchar_t resolved[kPathUnits];
  if (const int code = ResolveTarget(Wide(target), resolved, kPathUnits)) return code;
  if (const int code = RefuseFolder(resolved)) return code;
  const DWORD attributes = GetFileAttributesW(resolved);
  if (attributes == INVALID_FILE_ATTRIBUTES) return result::kOk;
  return RefuseExistingTarget(resolved, attributes, own);
}

int CheckFolderTakesNewFile(const HostName& target) {
  wchar_t resolved[kPathUnits];
  if (const int code = ResolveTarget(Wide(target), resolved, kPathUnits)) return code;
  return RefuseFolder(resolved);
}

// A fresh hidden name in the folder, for as long as the handle lives: delete on close takes
// the file away with the handle, and the system closes every handle of a process that ends.
int CreateUnnamed(const HostName& beside, Handle& handle, bool& unsupported) {
  unsupported = false;
  wchar_t resolved[kPathUnits];
  if (const int code = ResolveTarget(Wide(beside), resolved, kPathUnits)) return code;
  const int directory = static_cast<int>(DirectoryLength(resolved));
  wchar_t name[kPathUnits];
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const int length = std::swprintf(name, kPathUnits, L"%.*ls~qorvel-%016llx.tmp", directory,
                                     resolved, RandomPart());
    if (length < 0 || static_cast<std::size_t>(length) >= kPathUnits) return result::kInvalidName;
    constexpr DWORD kAccess = GENERIC_READ | GENERIC_WRITE | DELETE;
    const HANDLE opened = SysCreateFile(name, kAccess, 0, CREATE_NEW,
                                        FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE);
    if (opened != INVALID_HANDLE_VALUE) return Accept(opened, kAccess, handle);
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS) continue;
    unsupported = error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_PARAMETER ||
                  error == ERROR_INVALID_FUNCTION;
    return unsupported ? result::kOk : LastError(Doing::kOpening);
  }
  SetReason("No free temporary name");
  return result::kAccessDenied;
}

int CommitReplacement(Handle handle, Replacement& replacement, bool synced) {
  const bool sync = SyncsOnCommit(replacement, synced);
  if (sync) {
    if (const int code = Sync(handle)) return code;
  }
  if (replacement.targetExisted) CopyOwnership(AsHandle(handle), WidePath(replacement.target));
  RenameRequest request;
  if (const int code = request.Prepare(WidePath(replacement.target))) return code;
  // Renamed through the open handle, so the file stays held with share mode 0 throughout:
  // a rename by name needs a handle that shares deletion, which would let other programs
  // delete or rename the saved file while it is held.
  if (!MarkForDeletion(AsHandle(handle), false)) return LastError(Doing::kWriting);
  // Windows cannot replace a file while a handle holds it with share mode 0.
  const DWORD replacedAccess = HeldAccess(replacement.replaced);
  CloseReplaced(replacement);
  if (!SysSetFileInformation(AsHandle(handle), FileRenameInfo, request.info(), request.size())) {
    const int code = LastError(Doing::kWriting);
    MarkForDeletion(AsHandle(handle), true);
    TakeBackReplaced(replacement, replacedAccess);
    return code;
  }
  replacement.temporary[0] = replacement.temporary[1] = '\0';
  // The flush does what MOVEFILE_WRITE_THROUGH does: the rename reaches the disk now. The
  // file is in place whatever it answers, as after the folder's sync on other hosts.
  if (sync) Sync(handle);
  return result::kOk;
}

void DropReplacement(Handle& handle, Replacement& replacement) {
  // Marked for deletion: closing the handle removes the file.
  if (handle.IsOpen()) Close(handle);
  const wchar_t* temporary = WidePath(replacement.temporary);
  if (temporary[0] != L'\0') SysDeleteFile(temporary);
  replacement.temporary[0] = replacement.temporary[1] = '\0';
}

void CloseReplaced(Replacement& replacement) {
  if (replacement.replaced.IsOpen()) Close(replacement.replaced);
}

int Read(Handle handle, char* buffer, std::size_t capacity, std::size_t& got) {
  got = 0;
  const DWORD wanted = capacity > (1u << 30) ? (1u << 30) : static_cast<DWORD>(capacity);
  DWORD read = 0;
  if (!SysReadFile(AsHandle(handle), buffer, wanted, read)) {
    return LastError(Doing::kReading);
  }
  got = read;
  return result::kOk;
}

int Write(Handle handle, const char* data, std::size_t size) {
  while (size > 0) {
    const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!SysWriteFile(AsHandle(handle), data, chunk, written)) {
      return LastError(Doing::kWriting);
    }
    if (written == 0) {
      SetReasonFor(ERROR_DISK_FULL);
      return result::kDiskWriteError;
    }
    data += written;
    size -= written;
  }
  return result::kOk;
}

int Sync(Handle handle) {
  if (!SysFlushFileBuffers(AsHandle(handle))) return LastError(Doing::kWriting);
  return result::kOk;
}

// The console host has no request to start writing without waiting; its Sync does it all.
void StartWriteback(Handle, std::size_t, std::size_t) {}

std::size_t Size(Handle handle) {
  LARGE_INTEGER size;
  if (!SysGetFileSize(AsHandle(handle), size) || size.QuadPart < 0) return 0;
  return static_cast<std::size_t>(size.QuadPart);
}

int Close(Handle& handle) {
  const HANDLE closing = AsHandle(handle);
  handle = {};
  Release(closing);
  if (!SysCloseHandle(closing)) return LastError(Doing::kWriting);
  return result::kOk;
}

int Remove(const char* name) {
  const HostName host = HostName::FromHostBytes(name);
  if (!SysDeleteFile(Wide(host))) {
    if (IsDirectory(Wide(host))) {
      SetReason("Is a directory");
      return result::kAccessDenied;
    }
    return LastError(Doing::kOpening);
  }
  return result::kOk;
}

// The table serves the checks that ask about a held file; a file beyond its slots is still
// kept from every other open by its share mode, so it limits no open.
long HoldCapacity() { return std::numeric_limits<long>::max(); }

bool IsHeldOpen(const HostName& name) {
  FileId id;
  if (!IdentifyName(Wide(name), id)) return false;
  for (const HeldFile& slot : gHeld) {
    if (slot.handle != INVALID_HANDLE_VALUE && slot.id == id) return true;
  }
  return false;
}

bool IsHeldOpen(const char* name) { return IsHeldOpen(HostName::FromHostBytes(name)); }

const char* FailureReason() { return failureReason; }

void SetFailureReason(const char* reason) { SetReason(reason); }

void InjectFileFault(long operationNumber, int error) {
  operationCount = 0;
  faultAt = operationNumber;
  faultError = static_cast<DWORD>(error);
}

long FileOperationCount() { return operationCount; }

}  // namespace qorvel::hostfile
