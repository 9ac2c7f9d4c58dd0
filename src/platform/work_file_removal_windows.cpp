// Delete texture files on Windows: the directory searched with FindFirstFileW, and each
// file deleted through the handle it was read by. Another program holds a file here by its
// work-file hold (an event, which keeps no removal off) or by an open handle that does not share
// its deletion.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cwchar>

#include "platform/file.hpp"
#include "platform/file_names_windows.hpp"
#include "platform/host_name.hpp"
#include "platform/work_file_hold.hpp"
#include "platform/work_file_removal.hpp"

namespace qorvel {
namespace {

constexpr auto kWorkFilePattern = WideWorkFileEnding("*");
constexpr auto kWideEnding = WideWorkFileEnding("");
constexpr std::size_t kEndingUnits = kWideEnding.size() - 1;

/// The pattern matches the short names too ("notes.texts" as NOTES~1.TEX): the long name
/// must end so itself.
bool HasWorkFileEnding(const wchar_t* name) {
  const std::size_t length = std::wcslen(name);
  return length >= kEndingUnits && _wcsicmp(name + length - kEndingUnits, kWideEnding.data()) == 0;
}

/// The failures of an open or a removal that another program's open handle causes.
bool IsHeldByAnOpen(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

bool IsPlainFile(const WIN32_FIND_DATAW& found) {
  return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

TexFileSearch::~TexFileSearch() {
  if (search_ != nullptr) FindClose(static_cast<HANDLE>(search_));
}

bool TexFileSearch::Next(HostName& name) {
  WIN32_FIND_DATAW found;
  for (;;) {
    if (!started_) {
      started_ = true;
      const HANDLE search = FindFirstFileW(kWorkFilePattern.data(), &found);
      if (search == INVALID_HANDLE_VALUE) return false;
      search_ = search;
    } else if (search_ == nullptr || !FindNextFileW(static_cast<HANDLE>(search_), &found)) {
      return false;
    }
    if (!IsPlainFile(found) || !HasWorkFileEnding(found.cFileName)) continue;
    name = HostName::FromHostForm(found.cFileName);
    if (name.usable()) return true;
  }
}

TexFileCandidate::~TexFileCandidate() {
  if (handle_.IsOpen()) CloseHandle(reinterpret_cast<HANDLE>(handle_.value));
}

// Opened to be deleted through its handle, and shared for reading only: until the handle
// closes, nobody writes the file or renames it, so the file removed is the file read.
WorkFileStart TexFileCandidate::Open(const HostName& name, char* buffer, std::size_t capacity,
                                     std::size_t& got) {
  got = 0;
  name_ = name;
  if (hostfile::IsHeldOpen(name)) return WorkFileStart::kHeldHere;
  if (WorkFileHeldElsewhere(name)) return WorkFileStart::kHeldElsewhere;
  const HANDLE file =
      CreateFileW(static_cast<const wchar_t*>(name.host()), GENERIC_READ | DELETE, FILE_SHARE_READ,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return IsHeldByAnOpen(GetLastError()) ? WorkFileStart::kHeldElsewhere
                                          : WorkFileStart::kUnreadable;
  }
  handle_.value = reinterpret_cast<intptr_t>(file);
  while (got < capacity) {
    DWORD count = 0;
    if (!ReadFile(file, buffer + got, static_cast<DWORD>(capacity - got), &count, nullptr)) {
      return WorkFileStart::kUnreadable;
    }
    if (count == 0) break;
    got += count;
  }
  return WorkFileStart::kRead;
}

WorkFileRemoval TexFileCandidate::Remove() {
  if (!handle_.IsOpen()) return WorkFileRemoval::kNotRemoved;
  if (WorkFileHeldElsewhere(name_)) return WorkFileRemoval::kHeldElsewhere;
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  const HANDLE file = reinterpret_cast<HANDLE>(handle_.value);
  if (!SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition)) {
    return IsHeldByAnOpen(GetLastError()) ? WorkFileRemoval::kHeldElsewhere
                                          : WorkFileRemoval::kNotRemoved;
  }
  // The file goes as the handle closes.
  CloseHandle(file);
  handle_ = {};
  return WorkFileRemoval::kRemoved;
}

}  // namespace qorvel
