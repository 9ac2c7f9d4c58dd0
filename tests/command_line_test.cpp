/*
 * Checks the command line in two stages: how the words become an action with its operands and
 * options, and which exit code and texts that result gives when no terminal is used. Accepted
 * lines are mostly compared field by field, refused ones through the reply: exit code 2, nothing
 * on standard output and the message on standard error.
 */
#include "command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorvel {
namespace {

// Parses `words` as the arguments after the program name, which is not among them. The pointers
// handed over belong to the strings in `words` and are good only as long as those live.
CommandLine Parse(const std::vector<std::string>& words) {
  std::vector<const char*> arguments;
  for (const std::string& word : words) arguments.push_back(word.c_str());
  return ParseCommandLine(arguments);
}

// Compared character for character: it has to follow the message of a usage error and to open the
// help text, so a change to the usage has to be made here too.
const char kUsage[] =
    "Usage: qorvel [FILE]\n"
    "       qorvel --list [--counts] FILE\n"
    "       qorvel --regroup=ORDER [--output=OUT] [--lossy] FILE\n"
    "       qorvel --help | --version\n";

TEST(CommandLine, ReadsWhatToDo) {
  struct Case {
    std::vector<std::string> words;
    CommandAction action;
    const char* startFile;  // null: none
  };
  // A lone "-" and an empty word count as file names, and after "--" even "--help" is one. Of
  // --version and --help the first given wins, but a file beside either is an error. Shortened
  // options such as "--hel" are refused, and "--" does not make room for a second file.
  const Case cases[] = {
      {{}, CommandAction::kRunTool, nullptr},
      {{"brush.t3d"}, CommandAction::kRunTool, "brush.t3d"},
      {{"-"}, CommandAction::kRunTool, "-"},
      {{"--", "--help"}, CommandAction::kRunTool, "--help"},
      {{""}, CommandAction::kRunTool, ""},
      {{"--help"}, CommandAction::kHelp, nullptr},
      {{"--version"}, CommandAction::kVersion, nullptr},
      {{"--version", "--help"}, CommandAction::kVersion, nullptr},
      {{"--help", "brush.t3d"}, CommandAction::kUsageError, nullptr},
      {{"extra", "--version"}, CommandAction::kUsageError, nullptr},
      {{"--hel"}, CommandAction::kUsageError, nullptr},
      {{"-h"}, CommandAction::kUsageError, nullptr},
      {{"--help=yes"}, CommandAction::kUsageError, nullptr},
      {{"a.t3d", "b.t3d"}, CommandAction::kUsageError, nullptr},
      {{"a.t3d", "--", "b.t3d"}, CommandAction::kUsageError, nullptr},
  };
  for (const Case& c : cases) {
    const std::string shown = ::testing::PrintToString(c.words);
    const CommandLine command = Parse(c.words);
    EXPECT_EQ(command.action, c.action) << shown;
    // Null means that no file may be set, while "" expects a file that is set and empty. The
    // ASSERT leaves the test before an empty optional could be read.
    if (c.startFile) {
      ASSERT_TRUE(command.startFile.has_value()) << shown;
      EXPECT_EQ(*command.startFile, c.startFile) << shown;
    } else {
      EXPECT_FALSE(command.startFile.has_value()) << shown;
    }
  }
}

TEST(CommandLine, TakesNamesUpTo254CharactersAndRefusesLongerOnes) {
  const std::string longest(254, 'n');
  const CommandLine fits = Parse({longest});
  ASSERT_TRUE(fits.startFile.has_value());
  EXPECT_EQ(*fits.startFile, longest);

  const std::string tooLong(255, 'n');
  const CommandReply reply = ReplyWithoutTerminal(Parse({tooLong}));
  EXPECT_EQ(reply.exitCode, 2);
  // The whole text is compared, so the name has to appear uncut and no usage may follow, unlike
  // after an unknown option.
  EXPECT_EQ(reply.standardError, "qorvel: " + tooLong + ": name longer than 254 characters\n");
  EXPECT_EQ(reply.standardOutput, "");
}

TEST(CommandLine, UnknownOptionAndSecondOperandPrintTheUsageOnStandardError) {
  const CommandReply option = ReplyWithoutTerminal(Parse({"--frobnicate"}));
  EXPECT_EQ(option.exitCode, 2);
  EXPECT_EQ(option.standardOutput, "");
  EXPECT_EQ(option.standardError, std::string("qorvel: unknown option --frobnicate\n") + kUsage);

  const CommandReply operand = ReplyWithoutTerminal(Parse({"a.t3d", "b.t3d"}));
  EXPECT_EQ(operand.exitCode, 2);
  // The message names the second file, the one too many, not the first.
  EXPECT_EQ(operand.standardError, std::string("qorvel: extra operand b.t3d\n") + kUsage);
}

TEST(CommandLine, HelpAndVersionGoToStandardOutput) {
  const CommandReply help = ReplyWithoutTerminal(Parse({"--help"}));
  EXPECT_EQ(help.exitCode, 0);
  // rfind from position 0 can match only at the very start, so help may go on after the usage.
  EXPECT_EQ(help.standardOutput.rfind(kUsage, 0), 0u) << help.standardOutput;
  EXPECT_EQ(help.standardError, "");
  std::size_t lineStart = 0;
  // Measures each line without its newline, so 80 characters pass and 81 fail; text after the last
  // newline is not measured.
  for (std::size_t end; (end = help.standardOutput.find('\n', lineStart)) != std::string::npos;
       lineStart = end + 1) {
    EXPECT_LE(end - lineStart, 80u) << help.standardOutput.substr(lineStart, end - lineStart);
  }

  const CommandReply version = ReplyWithoutTerminal(Parse({"--version"}));
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.standardOutput, "qorvel 2.1\n");
  EXPECT_EQ(version.standardError, "");
}

TEST(CommandLine, ReadsTheScriptOptions) {
  const CommandLine list = Parse({"--list", "brush.t3d"});
  EXPECT_EQ(list.action, CommandAction::kList);
  EXPECT_EQ(list.startFile.value_or(""), "brush.t3d");
  // Counts from 1 over the words given: "--list" is 1 and the file 2. In the next case the file
  // comes first and has 1, the output option 2.
  EXPECT_EQ(list.startFileIndex, 2);

  const CommandLine regroup = Parse({"brush.t3d", "--output=out,1.t3d", "--regroup=B,\\x31"});
  EXPECT_EQ(regroup.action, CommandAction::kRegroup);
  // The order arrives as typed: the backslash sequence is still four characters, not yet decoded
  // or split at the comma.
  EXPECT_EQ(regroup.order, "B,\\x31");
  EXPECT_EQ(regroup.startFileIndex, 1);
  EXPECT_EQ(regroup.outputFile.value_or(""), "out,1.t3d");
  EXPECT_EQ(regroup.outputFileIndex, 2);
  EXPECT_FALSE(regroup.lossy);
  EXPECT_TRUE(Parse({"--lossy", "--regroup=1", "b"}).lossy);
  EXPECT_FALSE(list.counts);
  // Options may come in any order: --counts is accepted before the --list it depends on.
  const CommandLine counted = Parse({"--counts", "--list", "-"});
  EXPECT_EQ(counted.action, CommandAction::kList);
  EXPECT_TRUE(counted.counts);

  // Help wins over --regroup, so the lack of a FILE is not reported.
  EXPECT_EQ(Parse({"--regroup=1", "--help"}).action, CommandAction::kHelp);
}

TEST(CommandLine, RefusesScriptOptionsThatDoNotFit) {
  const std::string tooLong(255, 'n');
  struct Case {
    std::vector<std::string> words;
    std::string error;  // without the usage that follows a usage error
  };
  // A value has to be joined by "=": "--regroup b" does not take b as the order, and "--list="
  // counts as having a value although it is empty. Repeating an option is refused even when the
  // values differ, and the limit of 254 characters holds for the output name as well.
  const Case cases[] = {
      {{"--list"}, "qorvel: --list needs a FILE\n"},
      {{"--regroup=1"}, "qorvel: --regroup needs a FILE\n"},
      {{"--regroup", "b"}, "qorvel: option --regroup needs a value: --regroup=ORDER\n"},
      {{"--output", "o", "b"}, "qorvel: option --output needs a value: --output=OUT\n"},
      {{"--list", "--regroup=1", "b"}, "qorvel: --list and --regroup cannot be given together\n"},
      {{"--regroup=1", "--list", "b"}, "qorvel: --list and --regroup cannot be given together\n"},
      {{"--list", "--list", "b"}, "qorvel: --list given twice\n"},
      {{"--regroup=1", "--regroup=2", "b"}, "qorvel: --regroup given twice\n"},
      {{"--list=b"}, "qorvel: --list takes no value; give FILE after it\n"},
      {{"--list=", "b"}, "qorvel: --list takes no value; give FILE after it\n"},
      {{"--counts=yes", "--list", "b"}, "qorvel: --counts takes no value\n"},
      {{"--regroup=1", "--lossy=1", "b"}, "qorvel: --lossy takes no value\n"},
      {{"--help=yes"}, "qorvel: --help takes no value\n"},
      {{"--counts", "b"}, "qorvel: --counts works only with --list\n"},
      {{"--regroup=1", "--counts", "b"}, "qorvel: --counts works only with --list\n"},
      {{"--list", "--output=o", "b"}, "qorvel: --output works only with --regroup\n"},
      {{"--lossy", "b"}, "qorvel: --lossy works only with --regroup\n"},
      {{"--list", "--lossy", "b"}, "qorvel: --lossy works only with --regroup\n"},
      {{"--regroup=1", "--output=o", "--output=p", "b"}, "qorvel: --output given twice\n"},
      {{"--regroup=1", "--output=", "b"}, "qorvel: --output needs a file name: --output=OUT\n"},
      {{"--list", "a", "b"}, "qorvel: extra operand b\n"},
      {{"--list", tooLong}, "qorvel: " + tooLong + ": name longer than 254 characters\n"},
      {{"--regroup=1", "--output=" + tooLong, "b"},
       "qorvel: " + tooLong + ": name longer than 254 characters\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    const CommandReply reply = ReplyWithoutTerminal(Parse(c.words));
    EXPECT_EQ(reply.exitCode, 2);
    EXPECT_EQ(reply.standardOutput, "");
    // Only the front is compared, since some of these errors are followed by the usage and an
    // overlong name is not. A reply shorter than expected makes substr return all of it, which
    // then fails the comparison.
    EXPECT_EQ(reply.standardError.substr(0, c.error.size()), c.error);
  }
}

}  // namespace
}  // namespace qorvel
