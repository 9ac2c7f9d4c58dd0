#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/line.hpp"
#include "script/command_reply.hpp"

// The program's command line, read before the terminal is opened: what to do, and the texts
// of the answers that need no terminal.

namespace qorvel {

/// The most characters a file name may have, as at Open file's prompt.
inline constexpr size_t kMaxFileNameCharacters = kLineCapacity - 1;

enum class CommandAction {
  kRunTool,     ///< start the interactive program (with startFile, if given)
  kList,        ///< print startFile's texture table, no terminal
  kRegroup,     ///< write startFile regrouped in `order`, no terminal
  kHelp,        ///< print the help to standard output
  kVersion,     ///< print the version to standard output
  kUsageError,  ///< print `problem` and the usage to standard error
  kFileError,   ///< print "qorvel: FILE: reason" (`problem`) to standard error
};

struct CommandLine {
  CommandAction action = CommandAction::kRunTool;
  std::optional<std::string> startFile;   ///< the FILE operand, as given: opened as Open file would
  std::string problem;                    ///< the error line, without the program name and line end
  int startFileIndex = 0;                 ///< its place among the arguments, the program's name 0
  std::string order;                      ///< the ORDER of --regroup=ORDER
  int orderIndex = 0;                     ///< the place of the --regroup=ORDER argument
  std::optional<std::string> outputFile;  ///< the OUT of --output=OUT
  int outputFileIndex = 0;                ///< the place of the --output=OUT argument
  bool lossy = false;                     ///< --lossy: regroup even what loses lines
  bool counts = false;                    ///< --counts: list each texture's polygons and bytes
};

/// What comes before the value in an --output=OUT argument.
inline constexpr std::string_view kOutputOption = "--output=";
/// What comes before the value in a --regroup=ORDER argument.
inline constexpr std::string_view kRegroupOption = "--regroup=";

/// Reads the arguments after the program's name.
CommandLine ParseCommandLine(std::span<const char* const> arguments);

/// The reply to any action but kRunTool, kList and kRegroup.
CommandReply ReplyWithoutTerminal(const CommandLine& command);

/// The characters of a command-line argument in the host's encoding of it: UTF-8 code
/// points on POSIX, the ANSI code page's characters on Windows.
size_t CountArgumentCharacters(std::string_view argument);

/// The argument `argv[index]` after its first `skip` characters (ASCII ones, an option's
/// name), as UTF-8: the bytes as given on POSIX; on Windows from the wide command line, which
/// keeps characters the ANSI code page lacks.
std::string ArgumentUtf8(char** argv, int index, std::size_t skip);

/// Writes `text`, the program's last words on standard output, flushes it and checks that
/// the file took it. Where that fails (a closed standard output, a full disk, /dev/full),
/// writes "qorvel: write error (REASON)" to standard error, REASON the host's text, and
/// returns false: the program then exits 1. Nothing to write is no failure. A pipe whose
/// reader is gone ends the program by SIGPIPE first, quietly, as before; on Windows it
/// returns false without a word.
bool WriteStandardOutput(std::string_view text);

/// Host parts of the two above (command_line_posix.cpp, command_line_windows.cpp).
/// The host's error number when closing what standard output wrote to reports a failure
/// (a file system that reports write errors only then), else 0; standard output stays open.
int CheckStandardOutputClose();
/// True right after a failed write to standard output when its pipe's reader has gone: on
/// Windows, where no signal ends the program first; never on POSIX.
bool StandardOutputReaderGone();

}  // namespace qorvel
