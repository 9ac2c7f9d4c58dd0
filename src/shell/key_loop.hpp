#pragma once

#include "platform/console/console.hpp"
#include "shell/tool_state.hpp"

namespace qorvel {

/// Reads keys and acts on them until the program ends (ProgramEnd is thrown).
[[noreturn]] void KeyLoop(ToolState& state, Console& console);

/// The orderly end: closes an open source, shows the shutdown text, exit code 0.
[[noreturn]] void ShutDown(ToolState& state, Console& console);

}  // namespace qorvel
