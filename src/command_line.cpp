#include "command_line.hpp"

#include <array>

#include "version.hpp"

namespace qorvel {

namespace {

struct Option {
  std::string_view name;  ///< with its leading "--"
  CommandAction action;
};

// Options that take no value. An option that needs one gets a field here and its value
// after "=", read in ParseOption.
constexpr std::array kOptions = {
    Option{"--help", CommandAction::kHelp},
    Option{"--version", CommandAction::kVersion},
};

constexpr std::string_view kUsage =
    "Usage: qorvel [FILE]\n"
    "       qorvel --help | --version\n";

constexpr std::string_view kHelpBody =
    "\n"
    "Regroups the polygons of a brush (a T3D polygon list) by texture, on a full screen\n"
    "of 80 by 25 characters. FILE, when given, is opened at start as Open file would.\n"
    "\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "See qorvel(1) for the keys and the menu.\n";

bool IsOption(std::string_view argument) { return argument.size() > 1 && argument[0] == '-'; }

CommandLine UsageError(std::string problem) {
  return {CommandAction::kUsageError, std::nullopt, std::move(problem)};
}

CommandLine FileError(std::string_view name, std::string_view reason) {
  return {CommandAction::kFileError, std::nullopt, std::string(name) + ": " + std::string(reason)};
}

// Sets the action of one option on `command`; an unknown one is a usage error.
void ParseOption(std::string_view argument, CommandLine& command) {
  for (const Option& option : kOptions) {
    if (argument == option.name) {
      // The first of --help and --version wins, as with most tools.
      if (command.action == CommandAction::kRunTool) command.action = option.action;
      return;
    }
  }
  command = UsageError("unknown option " + std::string(argument));
}

// Takes the FILE operand; a name longer than the prompt would take is refused, never cut.
void ParseOperand(std::string_view argument, CommandLine& command) {
  if (command.startFile) {
    command = UsageError("extra operand " + std::string(argument));
  } else if (CountArgumentCharacters(argument) > kMaxFileNameCharacters) {
    command = FileError(argument, "name longer than 254 characters");
  } else {
    command.startFile = std::string(argument);
  }
}

}  // namespace

CommandLine ParseCommandLine(std::span<const char* const> arguments) {
  CommandLine command;
  bool optionsEnded = false;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string_view argument = arguments[index];
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && IsOption(argument)) {
      ParseOption(argument, command);
    } else {
      ParseOperand(argument, command);
      if (command.startFile) command.startFileIndex = static_cast<int>(index) + 1;
    }
    if (command.action == CommandAction::kUsageError ||
        command.action == CommandAction::kFileError) {
      return command;
    }
  }
  return command;
}

CommandReply ReplyWithoutTerminal(const CommandLine& command) {
  switch (command.action) {
    case CommandAction::kHelp:
      return {0, std::string(kUsage) + std::string(kHelpBody), {}};
    case CommandAction::kVersion:
      return {0, "qorvel " + std::string(kVersion) + "\n", {}};
    case CommandAction::kUsageError:
      return {2, {}, "qorvel: " + command.problem + "\n" + std::string(kUsage)};
    case CommandAction::kFileError:
      return {2, {}, "qorvel: " + command.problem + "\n"};
    case CommandAction::kRunTool:
      break;
  }
  return {};
}

}  // namespace qorvel
