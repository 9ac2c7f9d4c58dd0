#pragma once

#include "platform/console/console.hpp"
#include "platform/host_name.hpp"
#include "shell/tool_state.hpp"

namespace qorvel {

/// Start-up: code page, title, console profile, start values, the fixed texts of the main
/// screen, then the key loop. A `startFile` is opened as Open file would, just before the
/// key loop (so not on a first start, which ends at the profile). Ends only by throwing
/// ProgramEnd.
[[noreturn]] void RunTool(ToolState& state, Console& console, const HostName* startFile = nullptr);

}  // namespace qorvel
