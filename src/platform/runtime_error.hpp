#pragma once

#include <string>

namespace qorvel {

/// Thrown for every end of the program: ShutDown, a fatal file error, the written console
/// profile. main() restores the terminal, prints `afterword` on the normal screen and
/// returns `exitCode`; tests catch it.
struct ProgramEnd {
  int exitCode = 0;
  std::string afterword;  ///< text for standard output once the terminal is restored
  /// True when the afterword only repeats what the screen showed last, for a terminal that
  /// takes its screen away at the end; a terminal that leaves it standing needs no repeat.
  bool afterwordRepeatsScreen = false;
};

/// Ends the program after a failed strict file operation: builds the report
/// "Runtime error N at $XXXXXXXX" (the call site's offset in the executable), one line per
/// calling frame and an empty line, and throws ProgramEnd with exit code N mod 256.
[[noreturn]] void RaiseRuntimeError(int code, void* callSite);

}  // namespace qorvel
