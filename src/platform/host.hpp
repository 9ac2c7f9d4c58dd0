#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/command_output.hpp"
#include "platform/line.hpp"

namespace qorvel {

/// The value of the first environment entry whose name equals `name`, letters compared
/// without regard to case; empty when there is none.
Line FindEnvironmentValue(std::string_view name);

/// Makes the console show code page 866 from now on, also after the program ends. What the
/// host prints on the way goes to `output`, at the console's cursor; whether it worked is
/// not reported.
void SelectConsoleCodePage(CommandOutput& output);

/// The longest executable path ExecutablePath gives; a longer one is cut to it.
inline constexpr std::size_t kMaxExecutablePath = 254;

/// The full path of the running executable, at most kMaxExecutablePath characters.
Line ExecutablePath();

/// Offset of `address` from the start of the running executable's image, for reports
/// that stay the same from run to run.
uintptr_t ExecutableOffset(const void* address);

}  // namespace qorvel
