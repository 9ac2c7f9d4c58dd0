#include "platform/file_names_windows.hpp"

#include <windows.h>

#include <cstddef>
#include <type_traits>

#include "platform/ascii.hpp"
#include "platform/file_names.hpp"
#include "platform/host_name.hpp"

namespace qorvel {

namespace {

/// The code of `c`: a CP866 byte or a UTF-16 unit.
template <typename Char>
unsigned Unit(Char c) {
  return static_cast<std::make_unsigned_t<Char>>(c);
}

template <typename Char>
bool HasRefusedCharacter(std::basic_string_view<Char> name) {
  constexpr std::string_view kRefused = "<>:\"/\\|?*";
  for (const Char c : name) {
    const unsigned unit = Unit(c);
    if (unit < 32 ||
        (unit < 128 && kRefused.find(static_cast<char>(unit)) != std::string_view::npos)) {
      return true;
    }
  }
  return false;
}

/// True when `text` is `ascii` but for the letter case of ASCII letters.
template <typename Char>
bool IsAsciiIgnoringCase(std::basic_string_view<Char> text, std::string_view ascii) {
  if (text.size() != ascii.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned unit = Unit(text[i]);
    if (unit >= 128 || UpperAscii(static_cast<char>(unit)) != UpperAscii(ascii[i])) return false;
  }
  return true;
}

// Windows opens a device for these base names whatever the extension: "CON.tex" is the
// console. Blanks before the extension do not count.
template <typename Char>
bool IsDeviceName(std::basic_string_view<Char> name) {
  std::basic_string_view<Char> base = name.substr(0, name.find(Char('.')));
  while (!base.empty() && base.back() == Char(' ')) base.remove_suffix(1);
  constexpr std::string_view kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const std::string_view device : kDevices) {
    if (IsAsciiIgnoringCase(base, device)) return true;
  }
  if (base.size() != 4 || base[3] < Char('1') || base[3] > Char('9')) return false;
  return IsAsciiIgnoringCase(base.substr(0, 3), "COM") ||
         IsAsciiIgnoringCase(base.substr(0, 3), "LPT");
}

}  // namespace

WideFileName ClassifyWideFileName(std::wstring_view name) {
  if (HasRefusedCharacter(name)) return WideFileName::kRefused;
  return IsDeviceName(name) ? WideFileName::kDevice : WideFileName::kPlain;
}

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
