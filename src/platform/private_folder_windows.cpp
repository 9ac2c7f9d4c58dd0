// The private work folder on Windows: a hidden folder with a fresh name beside the target,
// removed at the end and from the console's control handler (Ctrl+C, Ctrl+Break, closing
// the window, logoff, shutdown) and the crash filter, before the process goes.

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "platform/host_error.hpp"
#include "platform/line_file.hpp"
#include "platform/private_folder.hpp"

namespace qorvel {
namespace {

constexpr char kFolderPrefix[] = ".qorvel-";

char gFolder[MAX_PATH] = {};    // the folder's path with a trailing "\", or ""
volatile LONG gFolderMade = 0;  // 1 from the folder's creation until its removal
bool gHandlersInstalled = false;
LPTOP_LEVEL_EXCEPTION_FILTER gPreviousCrashFilter = nullptr;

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
void RemoveEntries() {
  wchar_t folder[MAX_PATH];
  if (MultiByteToWideChar(CP_ACP, 0, gFolder, -1, folder, MAX_PATH) == 0) return;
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

}  // namespace

int MakePrivateFolder(const char* target) {
  RemovePrivateFolder();
  InstallHandlers();
  char folder[MAX_PATH];
  DWORD error = ERROR_ALREADY_EXISTS;
  for (unsigned attempt = 0; attempt < 100 && error == ERROR_ALREADY_EXISTS; ++attempt) {
    error = TryFolder(target, attempt, folder);
  }
  if (error != ERROR_SUCCESS) return MapError(error);
  std::memcpy(gFolder, folder, std::strlen(folder) + 1);
  InterlockedExchange(&gFolderMade, 1);
  return result::kOk;
}

const char* PrivateFolderPath() { return gFolderMade ? gFolder : ""; }

void RemovePrivateFolder() {
  if (!gFolderMade) return;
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
