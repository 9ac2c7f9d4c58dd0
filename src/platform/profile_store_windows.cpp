// The console-profile store on Windows: the current user's registry, where the console
// itself looks for the settings of the window it opens for a program.

#include "platform/profile_store.hpp"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstring>
#include <span>
#include <string>

namespace qorvel::profile_store {
namespace {

// Key paths are at most 255 characters; value names and string data are short.
constexpr std::size_t kTextCapacity = 512;

/// `text` with a terminating zero, as the registry calls take their names and data.
class ZeroTerminated {
 public:
  explicit ZeroTerminated(std::string_view text) {
    const std::size_t n = text.size() < kTextCapacity - 1 ? text.size() : kTextCapacity - 1;
    std::memcpy(text_, text.data(), n);
    text_[n] = '\0';
    size_ = n;
  }
  const char* c_str() const { return text_; }
  std::size_t size() const { return size_; }

 private:
  char text_[kTextCapacity];
  std::size_t size_;
};

// Read access with the rights to make sub-keys and set values: 0x2001F.
constexpr REGSAM kWriteAccess = KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE;

// The error code of the last registry call that failed.
LONG gLastError = ERROR_SUCCESS;

/// True when `result` is success; otherwise keeps it for FailureReason.
bool Succeeded(LONG result) {
  if (result == ERROR_SUCCESS) return true;
  gLastError = result;
  return false;
}

/// Sets `value` in `key`: a number as a REG_DWORD of 4 bytes, a text as a REG_SZ whose data
/// length counts the terminating zero (9 bytes for "terminal").
bool SetValue(HKEY key, const ProfileValue& value) {
  const ZeroTerminated name(value.name);
  if (value.kind == ProfileValue::Kind::kNumber) {
    const DWORD data = value.number;
    return Succeeded(RegSetValueExA(key, name.c_str(), 0, REG_DWORD,
                                    reinterpret_cast<const BYTE*>(&data), sizeof data));
  }
  const ZeroTerminated data(value.text);
  return Succeeded(RegSetValueExA(key, name.c_str(), 0, REG_SZ,
                                  reinterpret_cast<const BYTE*>(data.c_str()),
                                  static_cast<DWORD>(data.size() + 1)));
}

}  // namespace

bool HasProfile(std::string_view key, std::span<const ProfileValue>) {
  // The console reads whatever the key holds: its opening is all that counts.
  const ZeroTerminated path(key);
  HKEY opened = nullptr;
  if (!Succeeded(RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &opened))) {
    return false;
  }
  RegCloseKey(opened);
  return true;
}

bool WriteProfile(std::string_view key, std::span<const ProfileValue> values) {
  const ZeroTerminated path(key);
  char keyClass[] = "reg_sz";
  HKEY created = nullptr;
  if (!Succeeded(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, keyClass,
                                 REG_OPTION_NON_VOLATILE, kWriteAccess, nullptr, &created,
                                 nullptr))) {
    return false;
  }
  bool written = true;
  for (const ProfileValue& value : values) {
    written = written && SetValue(created, value);
  }
  // The key is closed in every case; the first failure is the one reported.
  const LONG closing = RegCloseKey(created);
  return written && Succeeded(closing);
}

std::string FailureReason() {
  char text[256] = {};
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     static_cast<DWORD>(gLastError), 0, text, sizeof text, nullptr);
  std::string reason(text, length);
  // The system's texts end in a full stop and a line end.
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  if (reason.empty()) reason = "Error " + std::to_string(gLastError);
  return reason;
}

}  // namespace qorvel::profile_store
