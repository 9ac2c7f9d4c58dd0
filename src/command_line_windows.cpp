#include <windows.h>

#include "command_line.hpp"

namespace qorvel {

// Arguments arrive in the ANSI code page, which may take two bytes for one character.
size_t CountArgumentCharacters(std::string_view argument) {
  if (argument.empty()) return 0;
  const int characters = MultiByteToWideChar(CP_ACP, 0, argument.data(),
                                             static_cast<int>(argument.size()), nullptr, 0);
  return characters > 0 ? static_cast<size_t>(characters) : argument.size();
}

int CheckStandardOutputClose() { return 0; }

}  // namespace qorvel
