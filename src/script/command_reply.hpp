#pragma once

#include <string>

namespace qorvel {

/// What a command that needs no terminal writes, and its exit code.
struct CommandReply {
  int exitCode = 0;
  std::string standardOutput;
  std::string standardError;
};

}  // namespace qorvel
