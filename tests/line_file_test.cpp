/*
 * Exercises LineFile through real files in the fixture's directory: its open modes, its result
 * codes and its reports of failure. Tolerant calls leave a code that TakeResult hands over and
 * clears, while strict calls, the default, throw ProgramEnd with an exit code and a report that
 * carries the caller's address. Entries and Content then show what a refused or finished operation
 * left on disk. For locking between processes the test binary runs itself again with an
 * environment variable set, and a static initializer in that child does the open and exits with
 * its code.
 */
#include "platform/line_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host.hpp"
#include "platform/runtime_error.hpp"
#include "support/line_file_fixture.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "support/emulator_posix.hpp"
#endif

namespace qorvel {
namespace {

namespace fs = std::filesystem;

using LineFileTest = testing::LineFileFixture;

TEST_F(LineFileTest, ReopeningClosesFirstAndStartsAtTheFirstLine) {
  Create("in.t3d", "one\ntwo\n");
  LineFile file;
  file.Bind(NameOf("in.t3d"));
  file.OpenForReading();
  Line line;
  file.ReadLine(line);
  // There is no Close between the two opens. If the old position survived the reopening, the next
  // read would give "two".
  file.OpenForReading();
  file.ReadLine(line);
  EXPECT_EQ(line, "one");

  file.OpenForWriting();  // closes the reading first, so the exclusive open succeeds
  file.WriteLine(Line("three"));
  file.OpenForReading();  // writes out what was pending
  file.ReadLine(line);
  EXPECT_EQ(line, "three");
}

// ---------------------------------------------------------------------------------------
// Result codes, taken tolerantly.

TEST_F(LineFileTest, OperationsInTheWrongStateGiveTheirCodes) {
  Create("in.t3d", "a\n");
  LineFile closed, reading, writing;
  closed.Bind(NameOf("in.t3d"));
  reading.Bind(NameOf("in.t3d"));
  reading.OpenForReading();
  writing.Bind(NameOf("out.t3d"));
  writing.OpenForWriting();
  Line line;

  // Holds the file by reference, so the rows act on the three shared objects. A row that changed
  // the state of its file would spoil the rows after it.
  struct Case {
    const char* label;
    LineFile& file;
    std::function<void(LineFile&)> operation;
    int code;
  };
  // The code depends on the state and the kind of call: 103 when the file is not open, 104 for
  // reading from one open for writing, 105 for writing to one open for reading. So ReadLine gives
  // 103 on `closed` but 104 on `writing`.
  const Case cases[] = {
      {"read closed", closed, [&](LineFile& f) { f.ReadLine(line, Use::kTolerant); }, 103},
      {"AtEnd closed", closed, [](LineFile& f) { f.AtEnd(Use::kTolerant); }, 103},
      {"write closed", closed, [](LineFile& f) { f.Write("x", Use::kTolerant); }, 103},
      {"close closed", closed, [](LineFile& f) { f.Close(Use::kTolerant); }, 103},
      {"commit closed", closed, [](LineFile& f) { f.CommitReplacement(Use::kTolerant); }, 103},
      {"read writing", writing, [&](LineFile& f) { f.ReadLine(line, Use::kTolerant); }, 104},
      {"AtEnd writing", writing, [](LineFile& f) { f.AtEnd(Use::kTolerant); }, 104},
      {"write reading", reading, [](LineFile& f) { f.Write("x", Use::kTolerant); }, 105},
      {"EndLine reading", reading, [](LineFile& f) { f.EndLine(Use::kTolerant); }, 105},
      {"WriteLine reading", reading, [](LineFile& f) { f.WriteLine(Line("x"), Use::kTolerant); },
       105},
  };
  for (const Case& c : cases) {
    c.operation(c.file);
    EXPECT_EQ(c.file.TakeResult(), c.code) << c.label;
    EXPECT_EQ(c.file.TakeResult(), 0) << c.label << ": TakeResult clears the code";
  }
  // A refused operation must leave the file open in the mode it had.
  EXPECT_TRUE(reading.IsOpenForReading());
  EXPECT_TRUE(writing.IsOpenForWriting());
}

TEST_F(LineFileTest, OpenFailuresMapOntoResultCodes) {
  fs::create_directory(PathOf("folder"));
  struct Case {
    const char* label;
    std::string name;
    bool forWriting;
    int code;
  };
  // Code 2 means that only the last part of the path is missing, 3 that its directory is missing
  // too. The NUL is added as a one-character std::string because a C string literal would end at
  // it; the name must be refused whole, not cut to "a", which could be created.
  const Case cases[] = {
      {"missing file", PathOf("missing.t3d").string(), false, 2},
      {"missing directory", PathOf("nodir/missing.t3d").string(), false, 3},
      {"write into missing directory", PathOf("nodir/out.t3d").string(), true, 3},
      {"directory for reading", PathOf("folder").string(), false, 5},
      {"directory for writing", PathOf("folder").string(), true, 5},
      {"NUL in the name", PathOf("a").string() + std::string(1, '\0') + "b", true, 123},
  };
  for (const Case& c : cases) {
    LineFile file;
    file.Bind(Line(c.name));
    if (c.forWriting) {
      file.OpenForWriting(Use::kTolerant);
    } else {
      file.OpenForReading(Use::kTolerant);
    }
    // The code must be taken after each open, and a failed open must leave the object closed.
    EXPECT_EQ(file.TakeResult(), c.code) << c.label;
    EXPECT_FALSE(file.IsOpen()) << c.label;
  }
  EXPECT_EQ(Entries(), (std::vector<std::string>{"folder"})) << "a refused name creates nothing";
}

TEST_F(LineFileTest, ALaterFailureReplacesThePendingCode) {
  LineFile file;
  file.Bind(NameOf("missing.t3d"));
  file.OpenForReading(Use::kTolerant);
  // The failed open leaves code 2 pending, and closing a file that is not open then fails with
  // 103. A single TakeResult gives the newer code.
  file.Close(Use::kTolerant);
  EXPECT_EQ(file.TakeResult(), 103);
}

TEST_F(LineFileTest, AHeldFileCannotBeOpenedAgainInThisProgram) {
  Create("held.t3d", "keep\r\n");
  // Runs once with a holder that reads and once with one that writes; both must shut out all three
  // ways of opening. TakeResult clears the code between attempts, so each 5 belongs to the open
  // just before it.
  for (const bool holderWrites : {false, true}) {
    LineFile holder, other;
    Hold(holder, "held.t3d", holderWrites);
    other.Bind(NameOf("held.t3d"));
    other.OpenForReading(Use::kTolerant);
    EXPECT_EQ(other.TakeResult(), 5) << holderWrites;
    other.OpenForWriting(Use::kTolerant);
    EXPECT_EQ(other.TakeResult(), 5) << holderWrites;
    other.OpenForReplacing(Use::kTolerant);
    EXPECT_EQ(other.TakeResult(), 5) << holderWrites;
    EXPECT_TRUE(hostfile::IsHeldOpen(PathOf("held.t3d").string().c_str()));

    holder.Close();
    EXPECT_FALSE(hostfile::IsHeldOpen(PathOf("held.t3d").string().c_str()));
    other.OpenForReading(Use::kTolerant);
    EXPECT_EQ(other.TakeResult(), 0) << "free again after Close";
  }
  EXPECT_EQ(Content(PathOf("held.t3d")), "keep\r\n") << "refused writers truncate nothing";
  EXPECT_EQ(Entries(), (std::vector<std::string>{"held.t3d"}));
}

// ---------------------------------------------------------------------------------------
// Strict failures end the program with the run-time error report.

const std::regex kReportPattern(
    "Runtime error ([0-9]+) at \\$([0-9A-F]{8})\n(  called from \\$[0-9A-F]{8}\n)*\n");

/// Opens a missing file strictly; returns the ProgramEnd it throws.
[[gnu::noinline]] ProgramEnd FailToOpen(const Line& name) {
  LineFile file;
  file.Bind(name);
  try {
    file.OpenForReading();
  } catch (const ProgramEnd& end) {
    return end;
  }
  ADD_FAILURE() << "a strict open of a missing file returned";
  return {};
}

// Returns the first address of the report as a number, for example 41456 for "$0000A1F0". Group 1
// is the error code and group 2 the address. A report that does not match in full fails the test
// and gives 0, since the match then has no groups.
uintptr_t ReportedAddress(const std::string& report) {
  std::smatch match;
  EXPECT_TRUE(std::regex_match(report, match, kReportPattern)) << report;
  return match.size() < 3 ? 0 : std::stoul(match[2].str(), nullptr, 16);
}

TEST_F(LineFileTest, StrictOpenOfAMissingFileEndsWithTheReport) {
  const ProgramEnd end = FailToOpen(NameOf("missing.t3d"));
  EXPECT_EQ(end.exitCode, 2);
  // Searching backwards from position 0 can match only at the very start, so this checks the
  // prefix.
  EXPECT_EQ(end.afterword.rfind("Runtime error 2 at $", 0), 0u) << end.afterword;
  EXPECT_NE(end.afterword.find("called from $"), std::string::npos) << end.afterword;

  // The address is the call inside FailToOpen, the caller of the LineFile operation.
  const uintptr_t address = ReportedAddress(end.afterword);
  // The function is kept out of line, so its code has a start of its own to measure from. The
  // return address lies after the start, hence the strict comparison, and 512 bytes is the room
  // allowed for the body.
  const uintptr_t function = ExecutableOffset(reinterpret_cast<const void*>(&FailToOpen));
  EXPECT_GT(address, function);
  EXPECT_LT(address, function + 512);
  EXPECT_EQ(ReportedAddress(FailToOpen(NameOf("other.t3d")).afterword), address)
      << "the same call site reports the same address";
}

TEST_F(LineFileTest, StrictFailuresReportTheCallersSite) {
  LineFile file;
  file.Bind(NameOf("out.t3d"));
  file.OpenForWriting();
  Line line;
  std::string first, second;
  try {
    file.ReadLine(line);
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exitCode, 104);
    first = end.afterword;
  }
  try {
    // The file must still be open for writing after the first failure, or this call would give 103
    // instead of 104.
    file.AtEnd();
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exitCode, 104);
    second = end.afterword;
  }
  // A call that did not throw leaves its string empty, which ReportedAddress marks as a failure.
  EXPECT_NE(ReportedAddress(first), ReportedAddress(second)) << first << second;
}

TEST(RuntimeError, ExitCodeIsTheResultCodeModulo256) {
  // The codes from 256 up show the wrap: 256 exits with 0 and 300 with 44, while the report keeps
  // the full code.
  for (const int code : {2, 103, 256, 300}) {
    try {
      RaiseRuntimeError(code, __builtin_return_address(0));
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.exitCode, code % 256);
      EXPECT_EQ(end.afterword.rfind("Runtime error " + std::to_string(code) + " at $", 0), 0u);
    }
  }
}

// ---------------------------------------------------------------------------------------
// POSIX only: other processes, special files, permissions, links and name limits.

// A file without a name beside the bound one: written, read back from its start through
// the same handle, gone once closed; the bound file stays as it was.
TEST_F(LineFileTest, AnUnnamedFileReadsBackWhatWasWrittenAndGoesWithItsClose) {
  Create("brush.t3d", "old\r\n");
  LineFile file;
  file.Bind(NameOf("brush.t3d"));
  ASSERT_TRUE(file.OpenUnnamed(Use::kTolerant));
  ASSERT_EQ(file.TakeResult(), result::kOk);
  const std::string line(kLineCapacity, 'w');
  // About two write buffers of text, so part of it has to leave the buffer before the file is read
  // back.
  const std::size_t lines = 2 * LineFile::kWriteBuffer / kLineCapacity;
  for (std::size_t n = 0; n < lines; ++n) file.WriteLine(Line(line));
  file.WriteLine(Line("last"));
  file.ReadFromStart(Use::kTolerant);
  ASSERT_EQ(file.TakeResult(), result::kOk);
  // Each full line takes its capacity plus two bytes for CR LF. The formula counts the last line
  // as full, then puts the 4 bytes of "last" in place of a full line's text, which leaves 6 bytes
  // for it.
  EXPECT_EQ(file.SizeAtOpen(), (lines + 1) * (kLineCapacity + 2) - kLineCapacity + 4);
  Line read;
  for (std::size_t n = 0; n < lines; ++n) {
    file.ReadLine(read);
    ASSERT_EQ(read.view(), line) << n;
  }
  file.ReadLine(read);
  EXPECT_EQ(read.view(), "last");
  EXPECT_TRUE(file.AtEnd());
  file.Close();
  EXPECT_EQ(Entries(), std::vector<std::string>{"brush.t3d"});
  EXPECT_EQ(Content(PathOf("brush.t3d")), "old\r\n");
}

#ifndef _WIN32

// A test re-runs this binary to open a file from another process. The child does only
// that, before any test starts, and exits with the result code of the open.
constexpr const char* kChildOpenVariable = "QORVEL_TEST_CHILD_OPEN";

// Nothing reads the value; the constant exists for its initializer, which runs before main. In a
// normal run the variable is unset and the tests go on. The request is a mode letter followed
// directly by the path.
[[maybe_unused]] const bool kChildOpenRuns = [] {
  const char* request = std::getenv(kChildOpenVariable);
  if (request == nullptr || request[0] == '\0') return false;
  LineFile file;
  file.Bind(Line(request + 1));
  if (request[0] == 'r') {
    file.OpenForReading(Use::kTolerant);
  } else {
    file.OpenForWriting(Use::kTolerant);
  }
  _exit(file.TakeResult());
}();

/// Result code of opening `path` ('r' reading, 'w' writing) from a separate process.
int OpenFromAnotherProcess(char mode, const fs::path& path) {
  // Puts the mode letter in front of the path, as in "w/tmp/free.t3d". Both strings are built
  // before the fork, which leaves the child little to do before it becomes a new program.
  const std::string request = mode + path.string();
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const pid_t child = fork();
  if (child == 0) {
    setenv(kChildOpenVariable, request.c_str(), 1);
    testing::ExecTestProgram(self, "qorvel_tests", {});
    // Reached only if the program could not be started. Without this exit the forked copy would go
    // on running the tests; 127 matches none of the expected codes.
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal has no exit code, so it gives -1, which no result code equals.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(LineFileTest, AHeldFileCannotBeOpenedByAnotherProcess) {
  Create("held.t3d", "keep\r\n");
  Create("free.t3d", "free\r\n");
  for (const bool holderWrites : {false, true}) {
    LineFile holder;
    Hold(holder, "held.t3d", holderWrites);
    EXPECT_EQ(OpenFromAnotherProcess('r', PathOf("held.t3d")), 5) << holderWrites;
    EXPECT_EQ(OpenFromAnotherProcess('w', PathOf("held.t3d")), 5) << holderWrites;
    holder.Close();
  }
  EXPECT_EQ(Content(PathOf("held.t3d")), "keep\r\n");
  EXPECT_EQ(OpenFromAnotherProcess('r', PathOf("held.t3d")), 0);
  EXPECT_EQ(OpenFromAnotherProcess('w', PathOf("free.t3d")), 0);
}

TEST_F(LineFileTest, AFifoIsRefusedWithoutBlocking) {
  ASSERT_EQ(mkfifo(PathOf("pipe").c_str(), 0600), 0);
  // Opening a FIFO normally waits for a process at the other end, and here there is none.
  alarm(20);  // a blocking open ends the test run instead of hanging it
  LineFile file;
  file.Bind(NameOf("pipe"));
  file.OpenForReading(Use::kTolerant);
  EXPECT_EQ(file.TakeResult(), 5);
  file.OpenForWriting(Use::kTolerant);
  EXPECT_EQ(file.TakeResult(), 5);
  file.OpenForReplacing(Use::kTolerant);
  EXPECT_EQ(file.TakeResult(), 5);
  // Cancels the alarm, which would otherwise end the process during a later test.
  alarm(0);
  // The refused OpenForReplacing must leave no file of its own beside the FIFO.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"pipe"}));
}
#endif  // _WIN32

}  // namespace
}  // namespace qorvel
