#pragma once

#include <string>

// Starts qorvel_second_program, built beside the test binary, on its test
// SecondProgram.`name` in the current folder, in a process of its own (nothing inherited but
// the environment), and waits for it. One pair of implementations,
// second_program_start_posix.cpp and second_program_start_windows.cpp.

namespace qorvel::testing {

/// The second program's exit code: 0 when its test passed.
int RunSecondProgram(const std::string& name);

}  // namespace qorvel::testing
