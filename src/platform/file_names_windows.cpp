#include <windows.h>

#include <cstddef>

#include "platform/ascii.hpp"
#include "platform/file_names.hpp"
#include "platform/host_name.hpp"

namespace qorvel {

namespace {

bool HasRefusedCharacter(std::string_view name) {
  constexpr std::string_view kRefused = "<>:\"/\\|?*";
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || kRefused.find(c) != std::string_view::npos) return true;
  }
  return false;
}

// Windows opens a device for these base names whatever the extension: "CON.tex" is the
// console. Blanks before the extension do not count.
bool IsDeviceName(std::string_view name) {
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  constexpr std::string_view kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const std::string_view device : kDevices) {
    if (EqualIgnoringAsciiCase(base, device)) return true;
  }
  if (base.size() != 4 || base[3] < '1' || base[3] > '9') return false;
  return EqualIgnoringAsciiCase(base.substr(0, 3), "COM") ||
         EqualIgnoringAsciiCase(base.substr(0, 3), "LPT");
}

}  // namespace

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // Windows drops trailing dots and blanks, so such a name would open another file.
  if (name.back() == '.' || name.back() == ' ') return false;
  return !HasRefusedCharacter(name) && !IsDeviceName(name);
}

// The file system folds letter case in every script it knows, Cyrillic included: the
// names compare as it compares them, in their wide form.
bool FileNamesCollide(std::string_view a, std::string_view b) {
  const HostName first = HostName::FromCp866(a);
  const HostName second = HostName::FromCp866(b);
  return CompareStringOrdinal(static_cast<const wchar_t*>(first.host()), -1,
                              static_cast<const wchar_t*>(second.host()), -1, TRUE) == CSTR_EQUAL;
}

bool IsLinkedElsewhere(std::string_view name) {
  const HostName host = HostName::FromCp866(name);
  const DWORD attributes = GetFileAttributesW(static_cast<const wchar_t*>(host.host()));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace qorvel
