// The private work folder on Windows: a hidden folder with a fresh name beside the target,
// removed at the end and from the console's control handler (Ctrl+C, Ctrl+Break, closing
// the window, logoff, shutdown) and the crash filter, before the process goes. A process
// that is ended outright runs no handler: a live run therefore holds a file in its folder
// open without delete sharing, and a later run beside the same target removes the folders
// whose lock file it can delete, each checked first to be such a folder: its name's form,
// this user's, nothing in it but the lock and work files.

#include <windows.h>
// clang-format off
#include <aclapi.h>
// clang-format on

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "platform/file.hpp"
#include "platform/file_names_windows.hpp"
#include "platform/host_error.hpp"
#include "platform/private_folder.hpp"
#include "platform/result_codes.hpp"

namespace qorvel {
namespace {

constexpr char kFolderPrefix[] = ".qorvel-";
constexpr wchar_t kLockName[] = L"qorvel.lock";
constexpr auto kWideEnding = WideWorkFileEnding("");

char gFolder[MAX_PATH] = {};    // the folder's path with a trailing "\", or ""
volatile LONG gFolderMade = 0;  // 1 from the folder's creation until its removal
bool gHandlersInstalled = false;
LPTOP_LEVEL_EXCEPTION_FILTER gPreviousCrashFilter = nullptr;
HANDLE gLock = INVALID_HANDLE_VALUE;  // the folder's lock file, held without delete sharing

/// The LineFile result code for `error`; the host's words for it go to FailureReason.
int MapError(DWORD error) {
  hostfile::SetFailureReason(hostfile::HostErrorText(error));
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return result::kPathNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return result::kAccessDenied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return result::kDiskWriteError;
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return result::kInvalidName;
    default:
      return static_cast<int>(error);
  }
}

// ---- Handlers: the process is about to end ----------------------------------------------

// Returning FALSE lets the next handler, and finally the system's, end the process.
BOOL WINAPI OnConsoleEvent(DWORD) {
  RemovePrivateFolder();
  return FALSE;
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS* exception) {
  RemovePrivateFolder();
  return gPreviousCrashFilter != nullptr ? gPreviousCrashFilter(exception)
                                         : EXCEPTION_CONTINUE_SEARCH;
}

void InstallHandlers() {
  if (gHandlersInstalled) return;
  gHandlersInstalled = true;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  gPreviousCrashFilter = SetUnhandledExceptionFilter(OnCrash);
}

// ---- Making and removing ----------------------------------------------------------------

/// Length of the folder part of `path` ("dir\" of "dir\name"), 0 when it has none.
size_t FolderPartLength(const char* path) {
  size_t length = 0;
  for (size_t i = 0; path[i] != '\0'; ++i) {
    if (path[i] == '\\' || path[i] == '/' || path[i] == ':') length = i + 1;
  }
  return length;
}

/// Tries one fresh name beside `target`, its folder part kept as the caller wrote it so
/// that names inside stay short; ERROR_SUCCESS, ERROR_ALREADY_EXISTS or why not.
DWORD TryFolder(const char* target, unsigned attempt, char (&folder)[MAX_PATH]) {
  const size_t folderLength = FolderPartLength(target);
  char name[64];
  std::snprintf(name, sizeof name, "%s%lx-%lx-%x", kFolderPrefix, GetCurrentProcessId(),
                GetTickCount(), attempt);
  const size_t nameLength = std::strlen(name);
  if (folderLength + nameLength + 2 > sizeof folder) {
    return ERROR_FILENAME_EXCED_RANGE;
  }
  std::memcpy(folder, target, folderLength);
  std::memcpy(folder + folderLength, name, nameLength + 1);
  if (!CreateDirectoryA(folder, nullptr)) return GetLastError();
  SetFileAttributesA(folder, FILE_ATTRIBUTE_HIDDEN);
  std::memcpy(folder + folderLength + nameLength, "\\", 2);
  return ERROR_SUCCESS;
}

// Wide names: a work file named in CP866 letters that the ANSI code page lacks would show
// up under "?" in the ANSI functions, and could not be deleted by that name.
void RemoveEntriesOf(const wchar_t* folder) {
  wchar_t pattern[MAX_PATH + 2];
  std::swprintf(pattern, MAX_PATH + 2, L"%ls*", folder);
  WIN32_FIND_DATAW entry;
  const HANDLE search = FindFirstFileW(pattern, &entry);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    wchar_t path[MAX_PATH * 2];
    std::swprintf(path, MAX_PATH * 2, L"%ls%ls", folder, entry.cFileName);
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      RemoveDirectoryW(path);  // "." and ".." refuse, as does anything not empty
    } else {
      SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(path);
    }
  } while (FindNextFileW(search, &entry));
  FindClose(search);
}

void RemoveEntries() {
  wchar_t folder[MAX_PATH];
  if (MultiByteToWideChar(CP_ACP, 0, gFolder, -1, folder, MAX_PATH) == 0) return;
  RemoveEntriesOf(folder);
}

// ---- The lock of a live run, and the folders of dead ones -------------------------------

HANDLE HoldLock(const char* folder) {
  wchar_t path[MAX_PATH * 2];
  wchar_t wide[MAX_PATH];
  if (MultiByteToWideChar(CP_ACP, 0, folder, -1, wide, MAX_PATH) == 0) {
    return INVALID_HANDLE_VALUE;
  }
  std::swprintf(path, MAX_PATH * 2, L"%ls%ls", wide, kLockName);
  return CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool IsHexRun(const wchar_t*& at) {
  const wchar_t* start = at;
  while ((*at >= L'0' && *at <= L'9') || (*at >= L'a' && *at <= L'f')) ++at;
  return at != start;
}

// ".qorvel-PID-TICKS-ATTEMPT", the three in lower-case hex, as TryFolder names it.
bool IsRunFolderName(const wchar_t* name) {
  if (std::wcsncmp(name, L".qorvel-", 8) != 0) return false;
  const wchar_t* at = name + 8;
  if (!IsHexRun(at) || *at++ != L'-' || !IsHexRun(at) || *at++ != L'-' || !IsHexRun(at)) {
    return false;
  }
  return *at == L'\0';
}

bool IsRunFileName(const wchar_t* name) {
  const std::size_t length = std::wcslen(name);
  const std::size_t ending = kWorkFileEnding.size();
  return _wcsicmp(name, kLockName) == 0 ||
         (length > ending && _wcsicmp(name + length - ending, kWideEnding.data()) == 0);
}

/// True when `folder` (ending in "\") holds its lock file and otherwise work files only.
bool HoldsOnlyRunFiles(const wchar_t* folder) {
  wchar_t pattern[MAX_PATH * 2];
  std::swprintf(pattern, MAX_PATH * 2, L"%ls*", folder);
  WIN32_FIND_DATAW entry;
  const HANDLE search = FindFirstFileW(pattern, &entry);
  if (search == INVALID_HANDLE_VALUE) return false;
  bool only = true;
  bool locked = false;
  do {
    const wchar_t* name = entry.cFileName;
    if (std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0) continue;
    const bool plain =
        (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    only = only && plain && IsRunFileName(name);
    locked = locked || _wcsicmp(name, kLockName) == 0;
  } while (only && FindNextFileW(search, &entry));
  FindClose(search);
  return only && locked;
}

/// True when this process's user owns `path`.
bool OwnedByThisUser(const wchar_t* path) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(path, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                            nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  bool same = false;
  HANDLE token = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    alignas(TOKEN_USER) unsigned char buffer[256];
    DWORD size = 0;
    if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size)) {
      same = EqualSid(owner, reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid) != 0;
    }
    CloseHandle(token);
  }
  LocalFree(descriptor);
  return same;
}

/// Removes `folder` (ending in "\") when it is a dead run's: its lock file can be deleted,
/// which no live run's can.
void RemoveIfDead(const wchar_t* folder) {
  if (!HoldsOnlyRunFiles(folder)) return;
  wchar_t lock[MAX_PATH * 2];
  std::swprintf(lock, MAX_PATH * 2, L"%ls%ls", folder, kLockName);
  if (!DeleteFileW(lock)) return;
  RemoveEntriesOf(folder);
  RemoveDirectoryW(folder);
}

/// Removes the folders that dead runs left in the folder of `target`.
void RemoveDeadRunFolders(const char* target) {
  char part[MAX_PATH];
  const size_t length = FolderPartLength(target);
  if (length >= sizeof part) return;
  std::memcpy(part, target, length);
  part[length] = '\0';
  wchar_t directory[MAX_PATH];
  if (MultiByteToWideChar(CP_ACP, 0, part, -1, directory, MAX_PATH) == 0) return;
  wchar_t pattern[MAX_PATH + 16];
  std::swprintf(pattern, MAX_PATH + 16, L"%ls.qorvel-*", directory);
  WIN32_FIND_DATAW entry;
  const HANDLE search = FindFirstFileW(pattern, &entry);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const bool folder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                        (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    if (!folder || !IsRunFolderName(entry.cFileName)) continue;
    wchar_t path[MAX_PATH * 2];
    std::swprintf(path, MAX_PATH * 2, L"%ls%ls\\", directory, entry.cFileName);
    if (OwnedByThisUser(path)) RemoveIfDead(path);
  } while (FindNextFileW(search, &entry));
  FindClose(search);
}

}  // namespace

int MakePrivateFolder(const char* target) {
  RemovePrivateFolder();
  InstallHandlers();
  RemoveDeadRunFolders(target);
  char folder[MAX_PATH];
  DWORD error = ERROR_ALREADY_EXISTS;
  for (unsigned attempt = 0; attempt < 100 && error == ERROR_ALREADY_EXISTS; ++attempt) {
    error = TryFolder(target, attempt, folder);
  }
  if (error != ERROR_SUCCESS) return MapError(error);
  std::memcpy(gFolder, folder, std::strlen(folder) + 1);
  InterlockedExchange(&gFolderMade, 1);
  gLock = HoldLock(folder);
  if (gLock == INVALID_HANDLE_VALUE) {
    const DWORD lockError = GetLastError();
    RemovePrivateFolder();
    return MapError(lockError);
  }
  return result::kOk;
}

const char* PrivateFolderPath() { return gFolderMade ? gFolder : ""; }

void RemovePrivateFolder() {
  if (!gFolderMade) return;
  // Held, the lock file could not be deleted with the others.
  if (gLock != INVALID_HANDLE_VALUE) {
    CloseHandle(gLock);
    gLock = INVALID_HANDLE_VALUE;
  }
  RemoveEntries();
  if (RemoveDirectoryA(gFolder) || GetLastError() == ERROR_FILE_NOT_FOUND ||
      GetLastError() == ERROR_PATH_NOT_FOUND) {
    InterlockedExchange(&gFolderMade, 0);
  }
}

// The file goes at once: the overlap a thread gives was measured where freeing a large file's
// pages is slow (Linux), and one path is enough here.
void RemovePrivateFileSoon(const HostName& name) {
  DeleteFileW(static_cast<const wchar_t*>(name.host()));
}

void WaitForPrivateFileRemovals() {}

}  // namespace qorvel
