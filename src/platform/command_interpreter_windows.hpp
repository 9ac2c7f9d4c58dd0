#pragma once

// The Windows command interpreter, through which the console's code page is selected.
// Included by *_windows.cpp files and the Windows tests only.

#include <string_view>

#include "platform/command_output.hpp"
#include "platform/line.hpp"

namespace qorvel {

/// The interpreter's parameter string that selects the console's code page.
inline constexpr std::string_view kSelectCodePageCommand = "/c chcp 866";

/// Runs the command interpreter `path` with `arguments` in the same console and current
/// directory, and waits until it ends. Its output goes to `output`, at the console's
/// cursor. Exit code and a failure to start are not reported; an empty `path` starts
/// nothing.
void RunCommandInterpreter(CommandOutput& output, const Line& path, std::string_view arguments);

}  // namespace qorvel
