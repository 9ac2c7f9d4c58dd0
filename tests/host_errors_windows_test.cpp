/*
 * Checks the words a Windows host failure is given, on a LineFile and in the error text of the
 * script commands. The fixture works in a fresh current folder, so the tests use bare relative
 * names. One test opens names that must fail; the other holds a file without sharing while two
 * commands try to read it.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/host_name.hpp"
#include "platform/line_file.hpp"
#include "script/script_commands.hpp"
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

}  // namespace
}  // namespace qorvel
