// Environment, command interpreter, code page and executable path on Windows: the
// interpreter is the program "comspec" names, started in this console and directory, its
// output shown through the CommandOutput it is given; it selects the code page.

#include "platform/host.hpp"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstring>

#include "platform/ascii.hpp"
#include "platform/command_interpreter_windows.hpp"

namespace qorvel {
namespace {

/// True when the environment entry `entry` ("NAME=value") is named `name`, letters
/// compared without regard to case. Entries such as "=C:=C:\dir" name a drive's current
/// directory: their leading "=" belongs to the name.
bool EntryHasName(const char* entry, std::string_view name, const char*& value) {
  const char* separator = std::strchr(entry + 1, '=');
  if (separator == nullptr || static_cast<std::size_t>(separator - entry) != name.size()) {
    return false;
  }
  if (!EqualIgnoringAsciiCase(std::string_view(entry, name.size()), name)) return false;
  value = separator + 1;
  return true;
}

constexpr std::size_t kArgumentsCapacity = 256;
constexpr std::size_t kCommandLineCapacity = 2 + kLineCapacity + 1 + kArgumentsCapacity + 1;

/// `"<path>" <arguments>`, the command line CreateProcessA parses the program from.
void BuildCommandLine(const Line& path, std::string_view arguments, char* commandLine) {
  if (arguments.size() > kArgumentsCapacity) arguments = arguments.substr(0, kArgumentsCapacity);
  std::size_t length = 0;
  commandLine[length++] = '"';
  std::memcpy(commandLine + length, path.data(), path.size());
  length += path.size();
  commandLine[length++] = '"';
  commandLine[length++] = ' ';
  std::memcpy(commandLine + length, arguments.data(), arguments.size());
  length += arguments.size();
  commandLine[length] = '\0';
}

/// Writes what the child prints at the cursor until it closes its end of the pipe: a line
/// feed ends the line, a carriage return goes back to column 1, other bytes show as they are.
void ShowChildOutput(CommandOutput& output, HANDLE fromChild) {
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(fromChild, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    for (DWORD i = 0; i < got; ++i) {
      if (buffer[i] == '\n') {
        output.EndLine();
      } else if (buffer[i] == '\r') {
        output.ReturnToLineStart();
      } else {
        output.Write(std::string_view(buffer + i, 1));
      }
    }
    output.Refresh();
  }
}

}  // namespace

Line FindEnvironmentValue(std::string_view name) {
  Line found;
  char* block = GetEnvironmentStringsA();
  if (block == nullptr) return found;
  for (const char* entry = block; *entry != '\0'; entry += std::strlen(entry) + 1) {
    const char* value = nullptr;
    if (EntryHasName(entry, name, value)) {
      found.Assign(value);
      break;
    }
  }
  FreeEnvironmentStringsA(block);
  return found;
}

void RunCommandInterpreter(CommandOutput& output, const Line& path, std::string_view arguments) {
  if (path.empty()) return;
  char commandLine[kCommandLineCapacity];
  BuildCommandLine(path, arguments, commandLine);

  // The child's output and error output come through a pipe and are written at the
  // cursor by the Console, so the screen model holds what the user sees on every device.
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  HANDLE fromChild = nullptr;
  HANDLE childOutput = nullptr;
  if (!CreatePipe(&fromChild, &childOutput, &inheritable, 0)) return;
  SetHandleInformation(fromChild, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOA startup;
  std::memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = childOutput;
  startup.hStdError = childOutput;
  output.Present();
  PROCESS_INFORMATION process;
  // The child runs in this console (its code page is the one chcp sets) and directory.
  const bool started = CreateProcessA(nullptr, commandLine, nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &process);
  CloseHandle(childOutput);
  if (started) {
    ShowChildOutput(output, fromChild);
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(fromChild);
  output.Present();
}

void SelectConsoleCodePage(CommandOutput& output) {
  RunCommandInterpreter(output, FindEnvironmentValue("comspec"), kSelectCodePageCommand);
}

Line ExecutablePath() {
  char path[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  Line result;
  if (length == 0 || length >= sizeof path) return result;
  result.Assign(std::string_view(path, length < kMaxExecutablePath ? length : kMaxExecutablePath));
  return result;
}

uintptr_t ExecutableOffset(const void* address) {
  const auto base = reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr));
  return reinterpret_cast<uintptr_t>(address) - base;
}

}  // namespace qorvel
