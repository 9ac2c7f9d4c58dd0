#pragma once

#include "platform/console/console.hpp"

namespace qorvel {

/// Makes sure the console keeps a profile for this executable. Returns when it exists;
/// otherwise writes the default one, asks for a restart and ends the program (code 0).
/// When the profile cannot be stored it says why and returns, and start-up goes on.
void EnsureConsoleProfile(Console& console);

}  // namespace qorvel
