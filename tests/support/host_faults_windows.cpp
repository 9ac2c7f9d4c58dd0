#include <windows.h>

#include "support/host_faults.hpp"

namespace qorvel::testing {

const std::vector<HostError>& InjectedHostErrors() {
  // ERROR_UNABLE_TO_MOVE_REPLACEMENT is what a replace that failed on its way answers.
  static const std::vector<HostError> errors = {
      {"ERROR_ACCESS_DENIED", ERROR_ACCESS_DENIED, {5}},
      {"ERROR_SHARING_VIOLATION", ERROR_SHARING_VIOLATION, {5}},
      {"ERROR_DISK_FULL", ERROR_DISK_FULL, {101, ERROR_DISK_FULL}, true},
      {"ERROR_PATH_NOT_FOUND", ERROR_PATH_NOT_FOUND, {3}},
      {"ERROR_UNABLE_TO_MOVE_REPLACEMENT",
       ERROR_UNABLE_TO_MOVE_REPLACEMENT,
       {ERROR_UNABLE_TO_MOVE_REPLACEMENT}},
  };
  return errors;
}

std::string FileIdentity(const std::string& name) {
  const HANDLE file =
      CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "";
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(file, &info) != 0;
  CloseHandle(file);
  if (!known) return "";
  return std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(info.nFileIndexHigh) +
         ":" + std::to_string(info.nFileIndexLow);
}

// A handle for the file's attributes alone takes no part in the sharing of its data, so it
// stands beside this program's exclusive hold; wine then refuses every replace of the file,
// since the handle does not share deletion (Windows itself lets such a handle be).
UnreplaceableFile::UnreplaceableFile(const std::string& name) : name_(name) {
  const HANDLE file =
      CreateFileA(name.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  applied_ = file != INVALID_HANDLE_VALUE;
  if (applied_) hold_ = reinterpret_cast<intptr_t>(file);
}

UnreplaceableFile::~UnreplaceableFile() {
  if (applied_) CloseHandle(reinterpret_cast<HANDLE>(hold_));
}

}  // namespace qorvel::testing
