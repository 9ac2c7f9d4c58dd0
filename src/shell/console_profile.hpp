#pragma once

#include "platform/console.hpp"
#include "shell/tool_state.hpp"

namespace qorvel {

/// Makes sure the console keeps a profile for this executable. Returns when it exists;
/// otherwise writes the default one, asks for a restart and ends the program (code 0).
void EnsureConsoleProfile(ToolState& state, Console& console);

}  // namespace qorvel
