// Reads the command line, then wires the host's terminal, the Console and the one ToolState
// together and runs the tool.

#include <cstdio>
#include <memory>
#include <span>
#include <string>

#include "command_line.hpp"
#include "platform/console/console.hpp"
#include "platform/console/terminal.hpp"
#include "platform/host_name.hpp"
#include "platform/runtime_error.hpp"
#include "platform/standard_streams.hpp"
#include "script/diagnostics.hpp"
#include "script/script_commands.hpp"
#include "script/standard_input.hpp"
#include "shell/startup.hpp"
#include "shell/tool_state.hpp"

namespace {

// Help, version and command-line errors: answered before any terminal or profile is touched.
int ReplyAndEnd(const qorvel::CommandLine& command) {
  const qorvel::CommandReply reply = qorvel::ReplyWithoutTerminal(command);
  const bool written = qorvel::WriteStandardOutput(reply.standardOutput);
  std::fwrite(reply.standardError.data(), 1, reply.standardError.size(), stderr);
  return written ? reply.exitCode : 1;
}

// FILE or OUT of a script option: "-" is the standard stream, anything else a file.
qorvel::script::ArgumentFile ScriptFile(const std::string& typed, char** argv, int index,
                                        std::size_t skip = 0) {
  if (typed == qorvel::script::kStandardStreamName) return qorvel::script::StandardStreamFile();
  return {typed, qorvel::HostName::FromArgument(argv, index, skip)};
}

// --list and --regroup: no terminal, yet a killed run still cleans up after itself.
int RunScript(const qorvel::CommandLine& command, char** argv) {
  qorvel::InstallEndHandlersWithoutTerminal();
  const qorvel::script::ArgumentFile file =
      ScriptFile(*command.startFile, argv, command.startFileIndex);
  qorvel::CommandReply reply;
  if (command.action == qorvel::CommandAction::kList) {
    reply = qorvel::script::ListBrush(file, command.counts
                                                ? qorvel::script::ListColumns::kNamesAndCounts
                                                : qorvel::script::ListColumns::kNames);
  } else {
    // ORDER's names are matched byte for byte against the brush's: UTF-8, as brushes
    // written on Linux hold them, on every host.
    const std::string order =
        qorvel::ArgumentUtf8(argv, command.orderIndex, qorvel::kRegroupOption.size());
    qorvel::script::RegroupRequest request{file, order, std::nullopt, command.lossy};
    if (command.outputFile) {
      request.output = ScriptFile(*command.outputFile, argv, command.outputFileIndex,
                                  qorvel::kOutputOption.size());
    }
    reply = qorvel::script::RegroupBrush(request);
  }
  const bool written = qorvel::WriteStandardOutput(reply.standardOutput);
  qorvel::script::WriteToStandardError(reply.standardError);
  return written ? reply.exitCode : 1;
}

int RunInteractive(const qorvel::CommandLine& command, char** argv) {
  auto terminal = qorvel::OpenHostTerminal();
  if (!terminal) return 1;

  int exitCode = 0;
  std::string afterword;
  {
    qorvel::Console console(*terminal);
    auto state = std::make_unique<qorvel::ToolState>();
    try {
      if (command.startFile) {
        const auto startFile = qorvel::HostName::FromArgument(argv, command.startFileIndex);
        qorvel::RunTool(*state, console, &startFile);
      } else {
        qorvel::RunTool(*state, console);
      }
    } catch (const qorvel::ProgramEnd& end) {
      console.Present();
      exitCode = end.exitCode;
      if (!end.afterwordRepeatsScreen || !terminal->KeepsScreenAtEnd()) afterword = end.afterword;
    }
  }
  // Leaves the alternate screen, so the afterword stays readable on the normal one.
  terminal.reset();
  return qorvel::WriteStandardOutput(afterword) ? exitCode : 1;
}

}  // namespace

int main(int argc, char** argv) {
  qorvel::OpenClosedStandardStreams();
  const std::span<const char* const> arguments(argv + (argc > 0 ? 1 : 0),
                                               argc > 0 ? static_cast<size_t>(argc - 1) : 0);
  const qorvel::CommandLine command = qorvel::ParseCommandLine(arguments);
  if (command.action == qorvel::CommandAction::kList ||
      command.action == qorvel::CommandAction::kRegroup) {
    return RunScript(command, argv);
  }
  if (command.action != qorvel::CommandAction::kRunTool) return ReplyAndEnd(command);
  return RunInteractive(command, argv);
}
