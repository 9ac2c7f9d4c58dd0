/*
 * Runs one named test of the second program in a forked child and turns its end into an int; a
 * failed fork or wait gives 255.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "support/emulator_posix.hpp"
#include "support/second_program.hpp"

namespace qorvel::testing {

int RunSecondProgram(const std::string& name) {
  const std::string program =
      (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "qorvel_second_program")
          .string();
  const std::string filter = "--gtest_filter=SecondProgram." + name;
  const std::string configHome = (std::filesystem::current_path() / "config").string();
  const pid_t child = ::fork();
  // The variable changes in the child alone, so this process keeps its own value.
  if (child == 0) {
    ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
    ExecTestProgram(program, program, {filter});
    ::_exit(127);
  }
  int status = 0;
  if (child == -1 || ::waitpid(child, &status, 0) != child) return 255;
  // A child ended by signal 11 gives 139.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace qorvel::testing
