#include <windows.h>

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

int CheckStandardOutputClose() { return 0; }

// The C runtime turns the system's code into EINVAL; the code itself is still the last error.
bool StandardOutputReaderGone() {
  return hostfile::ReaderHasGone(static_cast<int>(GetLastError()));
}

}  // namespace qorvel
