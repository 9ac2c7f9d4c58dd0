/*
 * Reads the program's arguments into one CommandLine and answers those that need no screen.
 * ParseCommandLine goes from left to right and hands each argument to ParseOption or ParseOperand,
 * which fill in the same command; a problem replaces that command with an error and ends the
 * reading. Rules about combinations wait for CheckScriptOperands at the end, so options and FILE
 * may come in any order. ReplyWithoutTerminal then turns the action into an exit status and texts,
 * and WriteStandardOutput reports a text that could not be written out.
 */
#include "command_line.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/program_name.hpp"
#include "platform/standard_streams.hpp"
#include "version.hpp"

namespace qorvel {

namespace {

// A row of kOptions serves twice: ParseOption matches the whole argument against it, and
// RefuseValue knows by it which names take no value.
struct Option {
  std::string_view name;  ///< with its leading "--"
  CommandAction action;
};

// Options that take no value. An option that needs one gets a field here and its value
// after "=", read in ParseOption.
constexpr std::array kOptions = {
    Option{"--help", CommandAction::kHelp},
    Option{"--version", CommandAction::kVersion},
    Option{"--list", CommandAction::kList},
};

// Options that take no value and only change what another does.
constexpr std::string_view kLossyOption = "--lossy";
// Sets a flag and no action, so it is no row of kOptions; RefuseValue and ParseOption each test
// for it by name.
constexpr std::string_view kCountsOption = "--counts";

// Stands at the head of the help and also follows the message of a usage error, so it must read
// well without kHelpBody.
constexpr std::string_view kUsage =
    "Usage: qorvel [FILE]\n"
    "       qorvel --list [--counts] FILE\n"
    "       qorvel --regroup=ORDER [--output=OUT] [--lossy] FILE\n"
    "       qorvel --help | --version\n";

// Begins with an empty line because it is printed straight after kUsage.
constexpr std::string_view kHelpBody =
    "\n"
    "Regroups the polygons of a brush (a T3D polygon list) by texture, on a full\n"
    "screen of 80 by 25 characters. FILE, when given, is opened at start as Open\n"
    "file would.\n"
    "\n"
    "  FILE                  start the program and open FILE\n"
    "  --list FILE           print every texture of FILE, one \"N. NAME\" line each\n"
    "  --counts              with --list: after each name a tab, its polygon count, a\n"
    "                        tab and the bytes they take in FILE, line ends included\n"
    "  --regroup=ORDER FILE  regroup FILE's polygons by texture in ORDER, over FILE\n"
    "  --output=OUT          with --regroup: write OUT instead, FILE stays as it is\n"
    "  --lossy               with --regroup: write even what would lose lines\n"
    "  --help                print this help and exit\n"
    "  --version             print the version and exit\n"
    "\n"
    "ORDER is a comma-separated list of slot numbers and texture names as --list\n"
    "prints them: the bytes the file holds, \\xNN for a byte that cannot be typed\n"
    "(a comma in a name is \\x2c); the slots it leaves out follow in table order.\n"
    "A FILE of - is standard input, an OUT of - standard output (./- names a file);\n"
    "--regroup of standard input writes standard output unless --output is given.\n"
    "--list and --regroup need no terminal and leave the console profile alone.\n"
    "--regroup refuses a brush that would lose lines (each kind is named on standard\n"
    "error); --lossy writes it anyway and names them as warnings.\n"
    "Exit status: 0 success, 1 file error or a brush that cannot be regrouped whole,\n"
    "2 usage error.\n"
    "\n"
    "Regroup every brush of a folder, keeping the originals:\n"
    "  for f in brushes/*.t3d; do\n"
    "    qorvel --regroup=Walls,Floor --output=\"out/${f##*/}\" \"$f\" || echo \"$f\"\n"
    "  done\n"
    "\n"
    "See qorvel(1) for the keys and the menu.\n";

// A lone "-" is too short to be an option and so becomes an operand, the name for standard input;
// an empty argument is an operand too.
bool IsOption(std::string_view argument) { return argument.size() > 1 && argument[0] == '-'; }

// Starts from a fresh CommandLine, so no FILE, order or flag read before the problem stays in the
// result.
CommandLine UsageError(std::string problem) {
  CommandLine command;
  command.action = CommandAction::kUsageError;
  command.problem = std::move(problem);
  return command;
}

// For a name that is refused though the command is well formed: its reply leaves out the usage
// text that a UsageError brings.
CommandLine FileError(std::string_view name, std::string_view reason) {
  CommandLine command;
  command.action = CommandAction::kFileError;
  command.problem = std::string(name) + ": " + std::string(reason);
  return command;
}

// The actions that need a FILE and exclude each other.
bool IsScriptAction(CommandAction action) {
  return action == CommandAction::kList || action == CommandAction::kRegroup;
}

// The actions that, once taken, no later action replaces, and beside which misplaced --output,
// --lossy and --counts are let pass.
bool IsAnswerAction(CommandAction action) {
  return action == CommandAction::kHelp || action == CommandAction::kVersion;
}

// --help and --version win over everything else, the first of them over the other, as with
// most tools; --list and --regroup exclude each other, and each is given once.
void TakeAction(CommandAction action, CommandLine& command) {
  // With "--help --list" the action stays kHelp. With "--list --help" neither test here applies,
  // and kHelp replaces kList below.
  if (IsAnswerAction(command.action)) return;
  if (IsScriptAction(action) && IsScriptAction(command.action)) {
    command = UsageError(
        action == command.action
            ? (action == CommandAction::kList ? "--list given twice" : "--regroup given twice")
            : "--list and --regroup cannot be given together");
    return;
  }
  command.action = action;
}

// An option that takes no value given one, as in "--list=FILE": what the user meant is
// told, not an unknown option.
bool RefuseValue(std::string_view argument, CommandLine& command) {
  // "--list=FILE" gives the name "--list". Without a "=" find returns npos, substr takes the whole
  // argument, and the equal sizes tell that no value was given.
  const std::string_view name = argument.substr(0, argument.find('='));
  if (name.size() == argument.size()) return false;
  const auto known = [name](const Option& option) { return option.name == name; };
  // Any other name with a value, such as "--regroup=2,1", is left to ParseOption, which takes it
  // or calls it unknown.
  if (std::none_of(kOptions.begin(), kOptions.end(), known) && name != kLossyOption &&
      name != kCountsOption) {
    return false;
  }
  const std::string refusal = std::string(name) + " takes no value";
  command = UsageError(name == "--list" ? refusal + "; give FILE after it" : refusal);
  return true;
}

// Takes OUT of --output=OUT; a name longer than the prompt would take is refused, never cut.
void ParseOutput(std::string_view value, int index, CommandLine& command) {
  // outputFile is set only by a name that passed all three tests, so its being set is what marks a
  // second --output.
  if (command.outputFile) {
    command = UsageError("--output given twice");
  } else if (value.empty()) {
    command = UsageError("--output needs a file name: --output=OUT");
  } else if (CountArgumentCharacters(value) > kMaxFileNameCharacters) {
    command = FileError(value, "name longer than 254 characters");
  } else {
    command.outputFile = std::string(value);
    command.outputFileIndex = index;
  }
}

// Sets the action of one option on `command`; an unknown one is a usage error. `index` is
// the option's place among the arguments, the program's name 0.
void ParseOption(std::string_view argument, int index, CommandLine& command) {
  // Must come before the table: "--list=FILE" equals no row and would end as an unknown option.
  if (RefuseValue(argument, command)) return;
  for (const Option& option : kOptions) {
    if (argument == option.name) {
      TakeAction(option.action, command);
      return;
    }
  }
  // The order is stored as typed, even when empty, and is not examined here. TakeAction may have
  // made a usage error of the command or kept --help; the order stored then goes unread by the
  // reply.
  if (argument.starts_with(kRegroupOption)) {
    TakeAction(CommandAction::kRegroup, command);
    command.order = std::string(argument.substr(kRegroupOption.size()));
    command.orderIndex = index;
  } else if (argument.starts_with(kOutputOption)) {
    ParseOutput(argument.substr(kOutputOption.size()), index, command);
  } else if (argument == kLossyOption) {
    command.lossy = true;
  } else if (argument == kCountsOption) {
    // Giving a flag twice changes nothing, unlike --output or --regroup.
    command.counts = true;
  } else if (argument == "--regroup" || argument == "--output") {
    // A bare "--output" is answered with "option --output needs a value: --output=OUT".
    command =
        UsageError("option " + std::string(argument) + " needs a value: " + std::string(argument) +
                   (argument == "--output" ? "=OUT" : "=ORDER"));
  } else {
    command = UsageError("unknown option " + std::string(argument));
  }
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

// The script options need FILE; --output belongs to --regroup; --help and --version take
// no operand.
CommandLine CheckScriptOperands(CommandLine command) {
  // Tested after all arguments are read, so "a.t3d --help" is refused just like "--help a.t3d".
  if (IsAnswerAction(command.action) && command.startFile) {
    return UsageError("extra operand " + *command.startFile);
  }
  if (IsScriptAction(command.action) && !command.startFile) {
    return UsageError(command.action == CommandAction::kList ? "--list needs a FILE"
                                                             : "--regroup needs a FILE");
  }
  // Beside --help or --version a stray --output does no harm, as nothing is written to it; the
  // same exception holds for the two flags below.
  if (command.outputFile && command.action != CommandAction::kRegroup &&
      !IsAnswerAction(command.action)) {
    return UsageError("--output works only with --regroup");
  }
  if (command.lossy && command.action != CommandAction::kRegroup &&
      !IsAnswerAction(command.action)) {
    return UsageError("--lossy works only with --regroup");
  }
  if (command.counts && command.action != CommandAction::kList && !IsAnswerAction(command.action)) {
    return UsageError("--counts works only with --list");
  }
  return command;
}

}  // namespace

// `arguments` leaves out the program's name, so the indexes stored are one higher than the places
// in the span: its first argument has index 1.
CommandLine ParseCommandLine(std::span<const char* const> arguments) {
  CommandLine command;
  bool optionsEnded = false;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string_view argument = arguments[index];
    // Only the first "--" is swallowed. Behind it "--list" is a FILE name, and so is a second
    // "--".
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && IsOption(argument)) {
      ParseOption(argument, static_cast<int>(index) + 1, command);
    } else {
      ParseOperand(argument, command);
      if (command.startFile) command.startFileIndex = static_cast<int>(index) + 1;
    }
    // Reading on would let a later option cover the problem: in "--bogus --help" TakeAction would
    // put kHelp over kUsageError.
    if (command.action == CommandAction::kUsageError ||
        command.action == CommandAction::kFileError) {
      return command;
    }
  }
  return CheckScriptOperands(command);
}

CommandReply ReplyWithoutTerminal(const CommandLine& command) {
  switch (command.action) {
    case CommandAction::kHelp:
      return {0, std::string(kUsage) + std::string(kHelpBody), {}};
    case CommandAction::kVersion:
      return {0, std::string(kProgramName) + " " + std::string(kVersion) + "\n", {}};
    case CommandAction::kUsageError:
      return {2, {}, ProgramMessage(command.problem) + "\n" + std::string(kUsage)};
    case CommandAction::kFileError:
      return {2, {}, ProgramMessage(command.problem) + "\n"};
    // Named one by one instead of under a default, so a compiler that checks switches can point
    // out a new action. Their reply is empty, as their work is done elsewhere.
    case CommandAction::kRunTool:
    case CommandAction::kList:
    case CommandAction::kRegroup:
      break;
  }
  return {};
}

// True when the whole text went out. An empty text succeeds without touching the stream, even when
// standard output is closed.
bool WriteStandardOutput(std::string_view text) {
  if (text.empty()) return true;
  int error = 0;
  if (StandardOutputWasClosed()) {
    error = EBADF;
  } else {
    // Cleared so that an older error is not blamed for this failure; if the library sets none, EIO
    // stands in.
    errno = 0;
    // fwrite may do no more than fill the buffer, so a full disk can first show at fflush.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
      // A reader that has gone, as when a pipe into head ends early, fails the write without a
      // message.
      if (StandardOutputReaderGone()) return false;
      error = errno != 0 ? errno : EIO;
    } else {
      // Some hosts report a failed write only when the file is closed, so success is not settled
      // before this.
      error = CheckStandardOutputClose();
    }
  }
  if (error == 0) return true;
  const std::string line =
      ProgramMessage("write error (" + std::string(std::strerror(error)) + ")") + "\n";
  // The results are not looked at: with standard error failing too, there is nowhere left to
  // report.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  return false;
}

}  // namespace qorvel
