#pragma once

#include <string>
#include <string_view>

namespace qorvel {

/// The program's name, as its version line and its messages on standard error give it.
inline constexpr std::string_view kProgramName = "qorvel";

/// "qorvel: " and then `text`: a message line on standard error, without its line end.
inline std::string ProgramMessage(std::string_view text) {
  std::string line(kProgramName);
  line += ": ";
  line += text;
  return line;
}

}  // namespace qorvel
