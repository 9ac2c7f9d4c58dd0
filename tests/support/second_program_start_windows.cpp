/*
 * Runs one named test of the second program as a child process, without inherited handles, and
 * returns its exit code.
 */
#include <windows.h>

#include "support/second_program.hpp"
#include "support/second_program_windows.hpp"

namespace qorvel::testing {

int RunSecondProgram(const std::string& name) {
  // Not const, because CreateProcessA takes a writable pointer to the command line.
  std::string command = SecondProgramCommand(name);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return 255;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  // Stays 255 if the exit code cannot be read.
  DWORD code = 255;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

}  // namespace qorvel::testing
