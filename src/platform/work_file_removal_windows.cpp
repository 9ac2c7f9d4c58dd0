// Delete texture files on Windows: the directory searched with FindFirstFileW, and
// DeleteFileW. Another program holds a file here by its work-file hold (an event, which
// keeps no removal off) or by an open handle that does not share its deletion.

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

WorkFileStart ReadWorkFileStart(const HostName& name, char* buffer, std::size_t capacity,
                                std::size_t& got) {
  got = 0;
  if (hostfile::IsHeldOpen(name)) return WorkFileStart::kHeldHere;
  if (WorkFileHeldElsewhere(name)) return WorkFileStart::kHeldElsewhere;
  const HANDLE file = CreateFileW(static_cast<const wchar_t*>(name.host()), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return IsHeldByAnOpen(GetLastError()) ? WorkFileStart::kHeldElsewhere
                                          : WorkFileStart::kUnreadable;
  }
  bool failed = false;
  while (got < capacity) {
    DWORD count = 0;
    failed = !ReadFile(file, buffer + got, static_cast<DWORD>(capacity - got), &count, nullptr);
    if (failed || count == 0) break;
    got += count;
  }
  CloseHandle(file);
  return failed ? WorkFileStart::kUnreadable : WorkFileStart::kRead;
}

WorkFileRemoval RemoveWorkFileUnlessHeld(const HostName& name) {
  if (WorkFileHeldElsewhere(name)) return WorkFileRemoval::kHeldElsewhere;
  if (DeleteFileW(static_cast<const wchar_t*>(name.host()))) return WorkFileRemoval::kRemoved;
  return IsHeldByAnOpen(GetLastError()) ? WorkFileRemoval::kHeldElsewhere
                                        : WorkFileRemoval::kNotRemoved;
}

}  // namespace qorvel
