#pragma once

// The command line that starts qorvel_second_program, built beside the test binary, on
// its test `name`.

#include <windows.h>

#include <string>

namespace qorvel::testing {

/// Tells the holding second program which file to hold and the two events it works with.
constexpr const char* kHolderVariable = "QORVEL_HOLD_WITHOUT_DELETE_SHARING";

inline std::string SecondProgramCommand(const std::string& name) {
  char self[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
  std::string folder(self, length);
  folder.erase(folder.find_last_of("\\/") + 1);
  return "\"" + folder + "qorvel_second_program.exe\" --gtest_filter=SecondProgram." + name;
}

}  // namespace qorvel::testing
