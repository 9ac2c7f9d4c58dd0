// Wires the host's terminal, the Console and the one ToolState together and runs the tool.

#include <cstdio>
#include <memory>
#include <string>

#include "platform/console.hpp"
#include "platform/runtime_error.hpp"
#include "platform/terminal.hpp"
#include "shell/startup.hpp"
#include "shell/tool_state.hpp"

int main() {
  auto terminal = qorvel::OpenHostTerminal();
  if (!terminal) return 1;

  int exitCode = 0;
  std::string afterword;
  {
    qorvel::Console console(*terminal);
    auto state = std::make_unique<qorvel::ToolState>();
    try {
      qorvel::RunTool(*state, console);
    } catch (const qorvel::ProgramEnd& end) {
      console.Present();
      exitCode = end.exitCode;
      if (!end.afterwordRepeatsScreen || !terminal->KeepsScreenAtEnd()) afterword = end.afterword;
    }
  }
  // Leaves the alternate screen, so the afterword stays readable on the normal one.
  terminal.reset();
  std::fwrite(afterword.data(), 1, afterword.size(), stdout);
  return exitCode;
}
