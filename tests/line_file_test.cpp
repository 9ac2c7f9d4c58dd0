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
#include "support/temp_folder.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#endif

namespace qorvel {
namespace {

namespace fs = std::filesystem;

/// Each test works in a directory of its own (tests run in parallel processes).
class LineFileTest : public ::testing::Test {
 protected:
  fs::path PathOf(const std::string& name) const { return dir_ / name; }
  Line NameOf(const std::string& name) const { return Line(PathOf(name).string()); }

  /// Opens `name` in `holder` as a reader, or as a writer that has written a line.
  void Hold(LineFile& holder, const std::string& name, bool writes) const {
    holder.Bind(NameOf(name));
    if (writes) {
      holder.OpenForWriting();
      holder.WriteLine(Line("keep"));
    } else {
      holder.OpenForReading();
    }
  }

  fs::path Create(const std::string& name, const std::string& content) const {
    std::ofstream(PathOf(name), std::ios::binary) << content;
    return PathOf(name);
  }

  static std::string Content(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  /// Every entry of the test directory, so stray temporary files show up.
  std::vector<std::string> Entries() const { return testing::EntryNames(dir_); }

  /// Reads the file as the tool does: lines until AtEnd.
  std::vector<std::string> ReadAll(const std::string& name) const {
    LineFile file;
    file.Bind(NameOf(name));
    file.OpenForReading();
    std::vector<std::string> lines;
    Line line;
    while (!file.AtEnd()) {
      file.ReadLine(line);
      lines.emplace_back(line.view());
    }
    file.ReadLine(line);
    EXPECT_TRUE(line.empty()) << "a read at the end gives an empty line";
    file.Close();
    return lines;
  }

  testing::TempFolder folder_{"qorvel-linefile-"};
  const fs::path dir_ = folder_.path();
};

using Lines = std::vector<std::string>;

struct ReadCase {
  const char* label;
  std::string content;
  Lines lines;
};

TEST_F(LineFileTest, ReadLineSplitsAtEveryKindOfLineEnd) {
  const std::string x300(300, 'x');
  const std::string x255(255, 'x');
  const ReadCase cases[] = {
      {"empty file", "", {}},
      {"LF", "a\nb\n", {"a", "b"}},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"lone CR", "a\rb\r", {"a", "b"}},
      {"CR, LF and no end", "a\rb\nc", {"a", "b", "c"}},
      {"empty lines", "\r\n\n\r", {"", "", ""}},
      {"CR then CR LF", "a\r\r\nb", {"a", "", "b"}},
      {"LF CR is two ends", "a\n\rb", {"a", "", "b"}},
      {"Ctrl-Z ends the file",
       "a\nb\x1A"
       "c\nd\n",
       {"a", "b"}},
      {"Ctrl-Z inside a line",
       "ab\x1A"
       "cd\n",
       {"ab"}},
      {"Ctrl-Z after CR", "a\r\x1A\n", {"a"}},
      {"300 characters cut to 255", x300 + "\r\nnext\r\n", {x255, "next"}},
      {"long line ended by Ctrl-Z", x300 + "\x1A", {x255}},
      {"other bytes kept", std::string("\0\t\xff", 3) + "\n", {std::string("\0\t\xff", 3)}},
  };
  for (const ReadCase& c : cases) {
    Create("in.t3d", c.content);
    EXPECT_EQ(ReadAll("in.t3d"), c.lines) << c.label;
  }
}

TEST_F(LineFileTest, LinesSpanningBufferRefills) {
  constexpr size_t kBuffer = LineFile::kReadBlock;
  const std::string longer(kBuffer * 2 + 17, 'y');
  const std::string prefix = longer + "\nnext\n";
  // The CR of this CR LF is the last byte of the fourth buffer: still one line end.
  const std::string atEdge = std::string(4 * kBuffer - 1 - prefix.size(), 'z') + "\r\nafter\r";
  const std::string content = prefix + atEdge;
  ASSERT_EQ(content[4 * kBuffer - 1], '\r');
  Create("big.t3d", content);
  EXPECT_EQ(ReadAll("big.t3d"),
            (Lines{std::string(255, 'y'), "next", std::string(255, 'z'), "after"}));

  LineFile file;
  file.Bind(NameOf("big.t3d"));
  file.OpenForReading();
  EXPECT_EQ(file.SizeAtOpen(), content.size());
  Line line;
  file.ReadLine(line);
  EXPECT_EQ(file.BytesRead(), longer.size() + 1);
  while (!file.AtEnd()) file.ReadLine(line);
  EXPECT_EQ(file.BytesRead(), content.size());
}

// Bytes taken whole where they stand in the read block, or not at all: the lines after them
// read on as usual, and bytes that differ or reach past the block are left to read.
TEST_F(LineFileTest, SkipIfNextTakesMatchingLinesWithinTheBlockOnly) {
  constexpr size_t kBlock = LineFile::kReadBlock;
  const std::string pair = "ab\r\ncd\r\n";
  // A run of pairs from the start; the last whole one ends a few bytes before the block's end.
  std::string content;
  while (content.size() + pair.size() < kBlock - 3) content += pair;
  const size_t pairs = content.size() / pair.size();
  content += "ab\r\nxy\r\nlast\r\n";
  Create("in.t3d", content);

  LineFile file;
  file.Bind(NameOf("in.t3d"));
  file.OpenForReading();
  std::string_view line;
  ASSERT_TRUE(file.NextView(line));  // the block is read
  EXPECT_EQ(line, "ab");
  EXPECT_FALSE(file.SkipIfNext("ab\r\n")) << "the next line is cd";
  EXPECT_TRUE(file.SkipIfNext("cd\r\n"));
  for (size_t i = 1; i + 1 < pairs; ++i) ASSERT_TRUE(file.SkipIfNext(pair)) << i;
  ASSERT_TRUE(file.NextView(line));
  EXPECT_EQ(line, "ab");
  EXPECT_TRUE(file.SkipIfNext("cd\r\n"));
  EXPECT_FALSE(file.SkipIfNext("ab\r\nxy\r\n")) << "past the end of the block";
  EXPECT_TRUE(file.SkipIfNext("")) << "nothing to take";
  for (const char* expected : {"ab", "xy", "last"}) {
    ASSERT_TRUE(file.NextView(line));
    EXPECT_EQ(line, expected);
  }
  EXPECT_FALSE(file.SkipIfNext("last\r\n"));
  EXPECT_TRUE(file.AtEnd());
  EXPECT_EQ(file.BytesRead(), content.size());
}

TEST_F(LineFileTest, AtCtrlZEveryReadGivesAnEmptyLine) {
  Create("z.t3d", "a\x1A\nb\n");
  LineFile file;
  file.Bind(NameOf("z.t3d"));
  file.OpenForReading();
  Line line;
  file.ReadLine(line);
  EXPECT_EQ(line, "a");
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(file.AtEnd());
    line = "stale";
    file.ReadLine(line);
    EXPECT_TRUE(line.empty());
  }
}

TEST_F(LineFileTest, WritesEndEveryLineWithCrLf) {
  LineFile file;
  file.Bind(NameOf("out.t3d"));
  file.OpenForWriting();
  file.WriteLine(Line("Begin PolyList"));
  file.Write("ab");
  file.Write(Line("c"));
  file.EndLine();
  file.EndLine();
  EXPECT_EQ(Content(PathOf("out.t3d")), "") << "text stays buffered until Close";
  file.Close();
  EXPECT_EQ(Content(PathOf("out.t3d")), "Begin PolyList\r\nabc\r\n\r\n");
  EXPECT_EQ(file.name(), NameOf("out.t3d")) << "the name is kept across Close";
}

TEST_F(LineFileTest, OpenForWritingEmptiesAnExistingFile) {
  Create("out.t3d", "old content that is longer\r\n");
  LineFile file;
  file.Bind(NameOf("out.t3d"));
  file.OpenForWriting();
  file.WriteLine(Line("new"));
  file.Close();
  EXPECT_EQ(Content(PathOf("out.t3d")), "new\r\n");
}

TEST_F(LineFileTest, ManyBuffersOfLinesSurviveARoundTrip) {
  constexpr int kLines = 60000;  // several write and read buffers
  LineFile file;
  file.Bind(NameOf("many.t3d"));
  file.OpenForWriting();
  for (int i = 0; i < kLines; ++i) file.WriteLine(Line("polygon line " + std::to_string(i)));
  file.Close();

  const Lines lines = ReadAll("many.t3d");
  ASSERT_EQ(lines.size(), static_cast<size_t>(kLines));
  for (int i = 0; i < kLines; i += 997) EXPECT_EQ(lines[i], "polygon line " + std::to_string(i));
  EXPECT_EQ(lines.back(), "polygon line " + std::to_string(kLines - 1));
}

TEST_F(LineFileTest, ReopeningClosesFirstAndStartsAtTheFirstLine) {
  Create("in.t3d", "one\ntwo\n");
  LineFile file;
  file.Bind(NameOf("in.t3d"));
  file.OpenForReading();
  Line line;
  file.ReadLine(line);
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

  struct Case {
    const char* label;
    LineFile& file;
    std::function<void(LineFile&)> operation;
    int code;
  };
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
    EXPECT_EQ(file.TakeResult(), c.code) << c.label;
    EXPECT_FALSE(file.IsOpen()) << c.label;
  }
  EXPECT_EQ(Entries(), (std::vector<std::string>{"folder"})) << "a refused name creates nothing";
}

TEST_F(LineFileTest, ALaterFailureReplacesThePendingCode) {
  LineFile file;
  file.Bind(NameOf("missing.t3d"));
  file.OpenForReading(Use::kTolerant);
  file.Close(Use::kTolerant);
  EXPECT_EQ(file.TakeResult(), 103);
}

TEST_F(LineFileTest, AHeldFileCannotBeOpenedAgainInThisProgram) {
  Create("held.t3d", "keep\r\n");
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

uintptr_t ReportedAddress(const std::string& report) {
  std::smatch match;
  EXPECT_TRUE(std::regex_match(report, match, kReportPattern)) << report;
  return match.size() < 3 ? 0 : std::stoul(match[2].str(), nullptr, 16);
}

TEST_F(LineFileTest, StrictOpenOfAMissingFileEndsWithTheReport) {
  const ProgramEnd end = FailToOpen(NameOf("missing.t3d"));
  EXPECT_EQ(end.exitCode, 2);
  EXPECT_EQ(end.afterword.rfind("Runtime error 2 at $", 0), 0u) << end.afterword;
  EXPECT_NE(end.afterword.find("called from $"), std::string::npos) << end.afterword;

  // The address is the call inside FailToOpen, the caller of the LineFile operation.
  const uintptr_t address = ReportedAddress(end.afterword);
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
    file.AtEnd();
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exitCode, 104);
    second = end.afterword;
  }
  EXPECT_NE(ReportedAddress(first), ReportedAddress(second)) << first << second;
}

TEST(RuntimeError, ExitCodeIsTheResultCodeModulo256) {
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
// Replacing a file safely.

TEST_F(LineFileTest, ReplacementKeepsTheOldFileUntilCommit) {
  const fs::path source = Create("source.t3d", "old\r\n");
  LineFile file;
  file.Bind(NameOf("source.t3d"));
  file.OpenForReplacing();
  file.WriteLine(Line("new"));
  EXPECT_EQ(Content(source), "old\r\n");
  // The new file is nameless where the host allows it, else under a short name of its own.
  for (const auto& entry : Entries()) {
    EXPECT_TRUE(entry == "source.t3d" || entry.find("qorvel-") == 1) << entry;
  }

  file.CommitReplacement();
  EXPECT_EQ(Entries(), (std::vector<std::string>{"source.t3d"}));

  // Still open for writing on the source, and still exclusive.
  EXPECT_TRUE(file.IsOpenForWriting());
  LineFile other;
  other.Bind(NameOf("source.t3d"));
  other.OpenForReading(Use::kTolerant);
  EXPECT_EQ(other.TakeResult(), 5);
  file.WriteLine(Line("more"));
  file.Close();
  EXPECT_EQ(Content(source), "new\r\nmore\r\n");
}

TEST_F(LineFileTest, AnUncommittedReplacementLeavesNothingBehind) {
  const fs::path source = Create("source.t3d", "old\r\n");
  {
    LineFile closed;
    closed.Bind(NameOf("source.t3d"));
    closed.OpenForReplacing();
    closed.WriteLine(Line("new"));
    closed.Close();
  }
  {
    LineFile rebound;
    rebound.Bind(NameOf("source.t3d"));
    rebound.OpenForReplacing();
    rebound.Bind(NameOf("other.t3d"));
  }
  {
    LineFile destroyed;
    destroyed.Bind(NameOf("source.t3d"));
    destroyed.OpenForReplacing();
    destroyed.WriteLine(Line("new"));
  }
  {
    LineFile failed;
    failed.Bind(NameOf("source.t3d"));
    failed.OpenForReplacing();
    Line line;
    EXPECT_THROW(failed.ReadLine(line), ProgramEnd);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"source.t3d"}))
        << "removed before the program ends";
  }
  EXPECT_EQ(Content(source), "old\r\n");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"source.t3d"}));
}

TEST_F(LineFileTest, ReplacementCreatesAMissingFile) {
  LineFile file;
  file.Bind(NameOf("new.t3d"));
  file.OpenForReplacing();
  file.WriteLine(Line("fresh"));
  file.CommitReplacement();
  file.Close();
  EXPECT_EQ(Content(PathOf("new.t3d")), "fresh\r\n");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"new.t3d"}));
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
  const std::size_t lines = 2 * LineFile::kWriteBuffer / kLineCapacity;
  for (std::size_t n = 0; n < lines; ++n) file.WriteLine(Line(line));
  file.WriteLine(Line("last"));
  file.ReadFromStart(Use::kTolerant);
  ASSERT_EQ(file.TakeResult(), result::kOk);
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
  const std::string request = mode + path.string();
  const pid_t child = fork();
  if (child == 0) {
    setenv(kChildOpenVariable, request.c_str(), 1);
    execl("/proc/self/exe", "qorvel_tests", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

unsigned ModeOf(const fs::path& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : ~0u;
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
  alarm(20);  // a blocking open ends the test run instead of hanging it
  LineFile file;
  file.Bind(NameOf("pipe"));
  file.OpenForReading(Use::kTolerant);
  EXPECT_EQ(file.TakeResult(), 5);
  file.OpenForWriting(Use::kTolerant);
  EXPECT_EQ(file.TakeResult(), 5);
  file.OpenForReplacing(Use::kTolerant);
  EXPECT_EQ(file.TakeResult(), 5);
  alarm(0);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"pipe"}));
}

TEST_F(LineFileTest, ReplacementKeepsPermissionsOrGivesThoseOfANewFile) {
  const fs::path source = Create("source.t3d", "old\r\n");
  ASSERT_EQ(chmod(source.c_str(), 0640), 0);
  const mode_t mask = umask(0);
  umask(mask);
  for (const char* name : {"source.t3d", "new.t3d"}) {
    LineFile file;
    file.Bind(NameOf(name));
    file.OpenForReplacing();
    file.WriteLine(Line("new"));
    file.CommitReplacement();
    EXPECT_EQ(Content(PathOf(name)), "new\r\n") << "in place once committed";
    file.Close();
  }
  EXPECT_EQ(ModeOf(source), 0640u);
  EXPECT_EQ(ModeOf(PathOf("new.t3d")), 0666u & ~mask);
}

TEST_F(LineFileTest, ReplacementWritesThroughASymlink) {
  fs::create_directory(PathOf("real"));
  const fs::path target = Create("real/target.t3d", "old\r\n");
  fs::create_symlink("real/target.t3d", PathOf("link.t3d"));
  LineFile file;
  file.Bind(NameOf("link.t3d"));
  file.OpenForReplacing();
  file.WriteLine(Line("new"));
  file.CommitReplacement();
  file.Close();
  EXPECT_TRUE(fs::is_symlink(PathOf("link.t3d")));
  EXPECT_EQ(Content(target), "new\r\n");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"link.t3d", "real"}));
}

#endif  // _WIN32

}  // namespace
}  // namespace qorvel
