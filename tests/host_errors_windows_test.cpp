#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/fault_injection.hpp"
#include "platform/host_error.hpp"
#include "platform/host_name.hpp"
#include "platform/line_file.hpp"
#include "platform/standard_streams.hpp"
#include "script/script_commands.hpp"
#include "script/standard_input.hpp"
#include "support/temp_folder.hpp"

// The Windows host's own words, on the LineFile and in the script's error lines.

namespace qorvel {
namespace {

script::ArgumentFile Argument(const std::string& typed) {
  return {typed, HostName::FromHostBytes(typed.c_str())};
}

/// `name` opened by another program without sharing, while the object lives.
class HeldElsewhere {
 public:
  // Share mode 0 makes Windows refuse other opens for reading, writing or deleting until this
  // handle closes. OPEN_EXISTING needs the file to be there first.
  explicit HeldElsewhere(const char* name)
      : handle_(CreateFileA(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr)) {}
  ~HeldElsewhere() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  HeldElsewhere(const HeldElsewhere&) = delete;
  HeldElsewhere& operator=(const HeldElsewhere&) = delete;
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

class HostErrorsWindows : public ::testing::Test {
 protected:
  // Built before inFolder_, which needs its path, and destroyed after it.
  testing::TempFolder folder_{"qorvel-errors-"};
  testing::InFolder inFolder_{folder_.path()};
};

TEST_F(HostErrorsWindows, AFailureGivesTheSystemsWords) {
  std::ofstream("brush.t3d") << "Begin PolyList\r\nEnd PolyList\r\n";
  std::filesystem::create_directory("folder");
  const struct {
    const char* name;
    const char* reason;
  } cases[] = {
      {"missing.t3d", "The system cannot find the file specified"},
      {"none\\brush.t3d", "The system cannot find the path specified"},
      {"folder", "Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LineFile file;
    file.Bind(HostName::FromHostBytes(c.name));
    // With kTolerant the failed open comes back here, and the failure is then taken with
    // TakeResult.
    file.OpenForReading(Use::kTolerant);
    EXPECT_NE(file.TakeResult(), result::kOk);
    EXPECT_STREQ(file.FailureReason(), c.reason);
  }
}

TEST_F(HostErrorsWindows, TheScriptSaysAFileIsInUseByAnotherProgram) {
  std::ofstream("brush.t3d") << "Begin PolyList\r\nEnd PolyList\r\n";
  const HeldElsewhere hold("brush.t3d");
  // Had the hold failed, the commands could open the file and the checks below would mean nothing.
  ASSERT_TRUE(hold.held());
  const CommandReply list = script::ListBrush(Argument("brush.t3d"));
  EXPECT_EQ(list.exitCode, 1);
  EXPECT_EQ(list.standardError,
            "qorvel: brush.t3d: cannot open (File is in use by another program)\n");
  const CommandReply regroup = script::RegroupBrush({Argument("brush.t3d"), "1", std::nullopt});
  EXPECT_EQ(regroup.standardError,
            "qorvel: brush.t3d: cannot open (File is in use by another program)\n");
}

/// `name` open for its attributes alone, sharing `share`, while the object lives: it stands
/// beside the program's exclusive opens, and only replacing the file meets it.
class AttributesOpen {
 public:
  AttributesOpen(const char* name, DWORD share)
      : handle_(CreateFileA(name, FILE_READ_ATTRIBUTES, share, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~AttributesOpen() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  AttributesOpen(const AttributesOpen&) = delete;
  AttributesOpen& operator=(const AttributesOpen&) = delete;
  bool open() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

const std::string kBrush =
    "Begin PolyList\r\n"
    "   Begin Polygon Texture=A\r\n      Origin   +1.0,+0.0,+0.0\r\n   End Polygon\r\n"
    "   Begin Polygon Texture=B\r\n      Origin   +2.0,+0.0,+0.0\r\n   End Polygon\r\n"
    "End PolyList\r\n";

std::string Contents(const char* name) {
  std::ifstream file(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A FILE another program has open, for its attributes alone (which the program's own
// exclusive open stands beside), is refused at the replace, where wine keeps the name of a
// file open elsewhere, whether that open shares deletion or not: the file cannot be replaced,
// and the folder is not to blame.
TEST_F(HostErrorsWindows, AFileAnotherProgramHasOpenCannotBeReplacedAndStaysAsItWas) {
  const struct {
    const char* what;
    DWORD share;
    const char* line;
  } cases[] = {
      {"its deletion not shared", FILE_SHARE_READ | FILE_SHARE_WRITE,
       "qorvel: brush.t3d: cannot replace it, it is unchanged (Access is denied)\n"},
      {"its deletion shared", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
       "qorvel: brush.t3d: cannot replace it, it is unchanged (Access is denied)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream("brush.t3d", std::ios::binary) << kBrush;
    CommandReply reply;
    {
      const AttributesOpen other("brush.t3d", c.share);
      ASSERT_TRUE(other.open());
      reply = script::RegroupBrush({Argument("brush.t3d"), "B", std::nullopt});
    }
    EXPECT_EQ(reply.exitCode, 1);
    EXPECT_EQ(reply.standardError, c.line);
    EXPECT_EQ(Contents("brush.t3d"), kBrush);
  }
}

/// Undoes an injected fault once the run is over.
struct InjectedFault {
  InjectedFault(long operation, int error) { hostfile::InjectFileFault(operation, error); }
  ~InjectedFault() { hostfile::InjectFileFault(0, 0); }
};

// A full disk met by each file operation of a run in turn: where it strikes the writing of a
// work file, the line says so (a read it strikes, as only an injected fault can, is a read).
TEST_F(HostErrorsWindows, AFullDiskIsAWorkFileThatCannotBeWritten) {
  std::ofstream("brush.t3d", std::ios::binary) << kBrush;
  std::filesystem::create_directory("out");
  hostfile::InjectFileFault(0, 0);
  ASSERT_EQ(script::RegroupBrush({Argument("brush.t3d"), "B", Argument("out\\out.t3d")}).exitCode,
            0);
  const long operations = hostfile::FileOperationCount();
  int workFileFailures = 0;
  for (long failing = 1; failing <= operations; ++failing) {
    SCOPED_TRACE("failing operation " + std::to_string(failing));
    std::filesystem::remove("out\\out.t3d");
    CommandReply reply;
    {
      const InjectedFault fault(failing, ERROR_DISK_FULL);
      reply = script::RegroupBrush({Argument("brush.t3d"), "B", Argument("out\\out.t3d")});
    }
    const std::string& line = reply.standardError;
    if (line.find("work file") == std::string::npos ||
        line.find("cannot create a work file") != std::string::npos ||
        line.find("cannot read a work file") != std::string::npos) {
      continue;
    }
    ++workFileFailures;
    EXPECT_EQ(line,
              "qorvel: out\\out.t3d: cannot write a work file beside it (There is not enough space "
              "on the disk)\n");
  }
  EXPECT_GT(workFileFailures, 0);
}

// Standard output a pipe whose reader has gone: the run ends with exit code 1 and no word.
TEST_F(HostErrorsWindows, APipeItsReaderClosedEndsTheRunQuietly) {
  std::ofstream("brush.t3d", std::ios::binary) << kBrush;
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  ASSERT_TRUE(CreatePipe(&reader, &writer, nullptr, 0));
  CloseHandle(reader);
  const HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, writer);
  const CommandReply reply =
      script::RegroupBrush({Argument("brush.t3d"), "B", script::StandardStreamFile()});
  SetStdHandle(STD_OUTPUT_HANDLE, saved);
  CloseHandle(writer);
  EXPECT_EQ(reply.exitCode, 1);
  EXPECT_EQ(reply.standardError, "");
}

// Standard input closed: said so, not read as an empty brush.
TEST_F(HostErrorsWindows, AClosedStandardInputIsSaidSo) {
  const HANDLE saved = GetStdHandle(STD_INPUT_HANDLE);
  SetStdHandle(STD_INPUT_HANDLE, nullptr);
  OpenClosedStandardStreams();
  const CommandReply reply = script::ListBrush(script::StandardStreamFile());
  SetStdHandle(STD_INPUT_HANDLE, saved);
  OpenClosedStandardStreams();
  EXPECT_EQ(reply.exitCode, 1);
  EXPECT_EQ(reply.standardError, "qorvel: -: cannot read (standard input is closed)\n");
}

// A code the table does not know gets the system's own words, never a bare number.
TEST(HostErrorTextWindows, ACodeWithoutAnEntryGetsTheSystemsText) {
  const std::string text = hostfile::HostErrorText(ERROR_INVALID_FUNCTION);
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.find("Windows error"), std::string::npos) << text;
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  EXPECT_NE(text.back(), '.') << text;
}

}  // namespace
}  // namespace qorvel
