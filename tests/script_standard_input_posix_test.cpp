// "-" as FILE and OUT in the test process: standard input and output put on files of the
// test for the run, the temporary folder a fresh one.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "brush_fixture.hpp"
#include "platform/fault_injection.hpp"
#include "script/script_commands.hpp"
#include "script/standard_input.hpp"
#include "support/session.hpp"
#include "support/temp_folder.hpp"

namespace qorvel {
namespace {

using testing::Polygon;
using testing::PolyList;

const std::string kA1 = Polygon("A", "1");
const std::string kB2 = Polygon("B", "2");
const std::string kA3 = Polygon("A", "3");
const std::string kSource = PolyList({kA1, kB2, kA3});
const std::string kRegrouped = PolyList({kB2, kA1 + kA3});

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

/// For its lifetime: standard input reads `input` from a file, standard output goes to a
/// file, and $TMPDIR is a new empty folder.
class StandardStreams {
 public:
  explicit StandardStreams(const std::string& input) {
    std::ofstream(folder_.path() / "in", std::ios::binary) << input;
    std::filesystem::create_directory(temporary());
    previousTemporary_ =
        std::getenv("TMPDIR") ? std::optional<std::string>(std::getenv("TMPDIR")) : std::nullopt;
    ::setenv("TMPDIR", temporary().c_str(), 1);
    std::fflush(stdout);
    savedIn_ = ::dup(STDIN_FILENO);
    savedOut_ = ::dup(STDOUT_FILENO);
    Put((folder_.path() / "in").c_str(), O_RDONLY, STDIN_FILENO);
    Put((folder_.path() / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, STDOUT_FILENO);
  }
  ~StandardStreams() {
    ::dup2(savedIn_, STDIN_FILENO);
    ::dup2(savedOut_, STDOUT_FILENO);
    ::close(savedIn_);
    ::close(savedOut_);
    if (previousTemporary_) {
      ::setenv("TMPDIR", previousTemporary_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  StandardStreams(const StandardStreams&) = delete;
  StandardStreams& operator=(const StandardStreams&) = delete;

  std::string Output() const { return ReadAll(folder_.path() / "out"); }
  std::filesystem::path temporary() const { return folder_.path() / "tmp"; }

 private:
  static void Put(const char* path, int flags, int fd) {
    const int opened = ::open(path, flags, 0600);
    ASSERT_NE(opened, -1);
    ::dup2(opened, fd);
    ::close(opened);
  }

  testing::TempFolder folder_{"qorvel-stdin-"};
  std::optional<std::string> previousTemporary_;
  int savedIn_ = -1;
  int savedOut_ = -1;
};

CommandReply RegroupStandardInput(const std::string& order) {
  return script::RegroupBrush({script::StandardStreamFile(), order, std::nullopt, false});
}

/// The file operations of a run, with a fault injected at `failing` (0: none).
struct FaultedRun {
  CommandReply reply;
  std::string output;
  long operations = 0;
};

template <typename Run>
FaultedRun RunWithFault(long failing, Run run) {
  FaultedRun result;
  const StandardStreams streams(kSource);
  hostfile::InjectFileFault(failing, EOPNOTSUPP);
  result.reply = run();
  result.operations = hostfile::FileOperationCount();
  hostfile::InjectFileFault(0, 0);
  result.output = streams.Output();
  EXPECT_TRUE(testing::EntryNames(streams.temporary()).empty());
  return result;
}

CommandReply ListStandardInput() { return script::ListBrush(script::StandardStreamFile()); }
CommandReply ListCountsStandardInput() {
  return script::ListBrush(script::StandardStreamFile(), script::ListColumns::kNamesAndCounts);
}
// Each polygon of kSource takes 165 bytes.
const std::string kCounted = "1. A\t2\t330\n2. B\t1\t165\n";

// Where the temporary folder's file system makes no unnamed file (an unnamed open refused
// with EOPNOTSUPP), the copy of standard input and the work files go to a private folder
// there instead, a run that makes more file operations than one without a fault; any other
// failure ends the run with exit 1. Either way standard output gets no byte that is not the
// list's, and the temporary folder is left empty.
TEST(StandardInputPosix, WithoutUnnamedFilesAPrivateFolderInTheTemporaryFolderStandsIn) {
  struct Case {
    const char* command;
    CommandReply (*run)();
    const std::string& expected;  ///< on standard output, or in the reply's
    int fallbacks;                ///< unnamed opens of a run: the copy's, and a work file's each
  };
  const Case cases[] = {
      {"--list -", ListStandardInput, "1. A\n2. B\n", 1},
      {"--list --counts -", ListCountsStandardInput, kCounted, 1},
      {"--regroup=B -", [] { return RegroupStandardInput("B"); }, kRegrouped, 3},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.command);
    const long plain = RunWithFault(0, test.run).operations;
    int fallbacks = 0;
    for (long failing = 1; failing <= plain; ++failing) {
      SCOPED_TRACE("EOPNOTSUPP at operation " + std::to_string(failing));
      const FaultedRun run = RunWithFault(failing, test.run);
      const std::string output = run.output + run.reply.standardOutput;
      if (run.reply.exitCode == 0) {
        EXPECT_EQ(output, test.expected);
        EXPECT_EQ(run.reply.standardError, "");
        if (run.operations > plain) ++fallbacks;
      } else {
        EXPECT_EQ(run.reply.exitCode, 1) << run.reply.standardError;
        // A stream cannot be taken back: a failure while it is written leaves a part of the
        // list there, and the exit code says it is not whole.
        EXPECT_TRUE(test.expected.starts_with(output)) << output;
        EXPECT_NE(run.reply.standardError, "");
      }
    }
    EXPECT_EQ(fallbacks, test.fallbacks);
  }
}

// The counts of standard input are those of the file it gives, whatever its line ends.
TEST(StandardInputPosix, CountsTheBytesAsStandardInputGivesThem) {
  for (const char* end : {"\n", "\r"}) {
    std::string brush = kSource;
    for (std::size_t at = 0; (at = brush.find("\r\n", at)) != std::string::npos; ++at) {
      brush.replace(at, 2, end);
    }
    const StandardStreams streams(brush);
    std::ofstream(streams.temporary() / "brush.t3d", std::ios::binary) << brush;
    const std::string file = (streams.temporary() / "brush.t3d").string();
    const CommandReply fromFile = script::ListBrush({file, HostName::FromHostBytes(file.c_str())},
                                                    script::ListColumns::kNamesAndCounts);
    EXPECT_EQ(fromFile.standardOutput, "1. A\t2\t322\n2. B\t1\t161\n");
    const CommandReply reply = ListCountsStandardInput();
    EXPECT_EQ(reply.exitCode, 0);
    EXPECT_EQ(reply.standardOutput, fromFile.standardOutput);
    EXPECT_EQ(reply.standardError, "");
  }
}

// A temporary folder that is not there: the copy cannot be made, and the message names
// standard input and the folder.
TEST(StandardInputPosix, AMissingTemporaryFolderIsAFileError) {
  const StandardStreams streams(kSource);
  std::filesystem::remove(streams.temporary());
  const CommandReply reply = RegroupStandardInput("B");
  EXPECT_EQ(reply.exitCode, 1);
  EXPECT_EQ(reply.standardError, "qorvel: -: cannot copy into a temporary file in " +
                                     streams.temporary().string() +
                                     "/ (No such file or directory)\n");
  EXPECT_EQ(streams.Output(), "");
}

}  // namespace
}  // namespace qorvel
