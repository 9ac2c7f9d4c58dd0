#pragma once

// Tests of a cross build run under a user-mode emulator (the ARM64 build under qemu-user),
// which the test run names in QORVEL_TEST_EMULATOR. The host cannot start the target's
// programs itself, so a program a test starts goes through the emulator too.

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace qorvel::testing {

/// The emulator the tests run under, else null (a native run).
inline const char* TestEmulator() {
  const char* emulator = std::getenv("QORVEL_TEST_EMULATOR");
  return emulator != nullptr && emulator[0] != '\0' ? emulator : nullptr;
}

/// Replaces this process with `program`, its own name `name` and `arguments`, run through
/// the emulator where the tests run under one. Returns only on failure.
inline void ExecTestProgram(const std::string& program, const std::string& name,
                            const std::vector<std::string>& arguments) {
  std::vector<const char*> argv;
  const char* emulator = TestEmulator();
  if (emulator != nullptr)
    argv.insert(argv.end(), {emulator, "-0", name.c_str(), program.c_str()});
  else
    argv.push_back(name.c_str());
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  ::execv(emulator != nullptr ? emulator : program.c_str(), const_cast<char* const*>(argv.data()));
}

}  // namespace qorvel::testing
