// Names on Windows: the host form is UTF-16, for the wide file functions.

#ifndef NOMINMAX
#define NOMINMAX
#endif
// shellapi.h builds on windows.h.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <cwchar>

#include "platform/cp866.hpp"
#include "platform/host_name.hpp"

namespace qorvel {
namespace {

/// The CP866 byte shown for one UTF-16 unit; "?" where CP866 has none.
char ShownByte(wchar_t unit) {
  if (unit < 0x80) return static_cast<char>(unit);
  const int byte = Cp866FromCodePoint(unit);
  return byte < 0 ? '?' : static_cast<char>(byte);
}

}  // namespace

HostName HostName::FromCp866(std::string_view shown) {
  HostName name;
  name.shown_ = shown;
  auto* wide = reinterpret_cast<wchar_t*>(name.host_);
  std::size_t size = 0;
  for (const char c : name.shown_.view()) {
    const auto byte = static_cast<unsigned char>(c);
    wide[size++] = static_cast<wchar_t>(byte < 0x80 ? char32_t{byte} : Cp866Glyph(byte));
  }
  wide[size] = L'\0';
  name.usable_ = !name.shown_.empty() && name.shown_.view().find('\0') == std::string_view::npos;
  return name;
}

namespace {

HostName FromWide(const wchar_t* text, HostName (*make)(std::string_view)) {
  Line shown;
  for (const wchar_t* at = text; *at != L'\0'; ++at) shown.Append(ShownByte(*at));
  return make(shown.view());
}

}  // namespace

HostName HostName::FromHostBytes(const char* bytes) {
  wchar_t wide[kLineCapacity + 1];
  const int length = MultiByteToWideChar(CP_ACP, 0, bytes, -1, wide, kLineCapacity + 1);
  if (length <= 0) return HostName{};
  HostName name = FromWide(wide, FromCp866);
  // The wide form as given, also for characters that show as "?".
  std::wmemcpy(reinterpret_cast<wchar_t*>(name.host_), wide, static_cast<std::size_t>(length));
  name.usable_ = length > 1;
  return name;
}

HostName HostName::FromHostForm(const void* host) {
  const auto* wide = static_cast<const wchar_t*>(host);
  if (std::wcslen(wide) > kLineCapacity) return HostName{};
  HostName name = FromWide(wide, FromCp866);
  // The wide form as given, also for characters that show as "?".
  std::wcscpy(reinterpret_cast<wchar_t*>(name.host_), wide);
  name.usable_ = wide[0] != L'\0';
  return name;
}

HostName HostName::FromArgument(char** argv, int index, std::size_t skip) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr || index >= count || std::wcslen(wide[index]) < skip ||
      std::wcslen(wide[index]) - skip > kLineCapacity) {
    if (wide != nullptr) LocalFree(wide);
    return FromHostBytes(argv[index] + skip);
  }
  const wchar_t* value = wide[index] + skip;
  HostName name = FromWide(value, FromCp866);
  std::wcscpy(reinterpret_cast<wchar_t*>(name.host_), value);
  name.usable_ = value[0] != L'\0';
  LocalFree(wide);
  return name;
}

}  // namespace qorvel
