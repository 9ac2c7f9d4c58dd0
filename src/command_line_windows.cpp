#include <windows.h>

#include <cwchar>
#include <string>

#include "command_line.hpp"
#include "platform/standard_streams.hpp"

namespace qorvel {

// Arguments arrive in the ANSI code page, which may take two bytes for one character.
size_t CountArgumentCharacters(std::string_view argument) {
  if (argument.empty()) return 0;
  const int characters = MultiByteToWideChar(CP_ACP, 0, argument.data(),
                                             static_cast<int>(argument.size()), nullptr, 0);
  return characters > 0 ? static_cast<size_t>(characters) : argument.size();
}

// The ANSI form in `argv` has lost what the code page lacks; the wide command line has not.
std::string ArgumentUtf8(char** argv, int index, std::size_t skip) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::string text;
  if (wide == nullptr || index >= count || std::wcslen(wide[index]) < skip) {
    text = std::string_view(argv[index]).substr(skip);
  } else {
    const wchar_t* value = wide[index] + skip;
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, value, -1, nullptr, 0, nullptr, nullptr);
    if (bytes > 1) {
      text.resize(static_cast<std::size_t>(bytes));
      WideCharToMultiByte(CP_UTF8, 0, value, -1, text.data(), bytes, nullptr, nullptr);
      text.resize(static_cast<std::size_t>(bytes) - 1);
    }
  }
  if (wide != nullptr) LocalFree(wide);
  return text;
}

int CheckStandardOutputClose() { return 0; }

// The C runtime turns the system's code into EINVAL; the code itself is still the last error.
bool StandardOutputReaderGone() {
  return hostfile::ReaderHasGone(static_cast<int>(GetLastError()));
}

}  // namespace qorvel
