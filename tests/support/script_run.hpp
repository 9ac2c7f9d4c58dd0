#pragma once

#include <optional>
#include <string>

#include "platform/host_name.hpp"
#include "script/script_commands.hpp"

// The script options run in the test process, on names given as a shell would give them.

namespace qorvel::testing {

/// A command-line file argument typed as `typed`.
inline script::ArgumentFile Argument(const std::string& typed) {
  return {typed, HostName::FromHostBytes(typed.c_str())};
}

/// `--regroup=ORDER [--output=OUT] [--lossy] FILE`; no OUT when `output` is empty.
inline CommandReply Regroup(const std::string& file, const std::string& order,
                            const std::string& output = "", bool lossy = false) {
  script::RegroupRequest request{Argument(file), order, std::nullopt, lossy};
  if (!output.empty()) request.output = Argument(output);
  return script::RegroupBrush(request);
}

}  // namespace qorvel::testing
