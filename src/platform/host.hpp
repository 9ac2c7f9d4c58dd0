#pragma once

#include <cstdint>
#include <string_view>

#include "platform/command_output.hpp"
#include "platform/line.hpp"

namespace qorvel {

/// The value of the first environment entry whose name equals `name`, letters compared
/// without regard to case; empty when there is none.
Line FindEnvironmentValue(std::string_view name);

/// The program's command string for the command interpreter, which selects the console's
/// code page at start.
inline constexpr std::string_view kSelectCodePageCommand = "/c chcp 866";

/// Runs the command interpreter `path` with `arguments` in the same console and current
/// directory, and waits until it ends. Its output goes to `output`, at the console's cursor. Exit
/// code and a failure to start are not reported. Hosts without a command interpreter of
/// that kind carry out the program's command string with a built-in one.
void RunCommandInterpreter(CommandOutput& output, const Line& path, std::string_view arguments);

/// The full path of the running executable, at most 254 characters.
Line ExecutablePath();

/// Offset of `address` from the start of the running executable's image, for reports
/// that stay the same from run to run.
uintptr_t ExecutableOffset(const void* address);

}  // namespace qorvel
