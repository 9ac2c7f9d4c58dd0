#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "brush_fixture.hpp"
#include "platform/fault_injection.hpp"
#include "platform/host_name.hpp"
#include "script/script_commands.hpp"

namespace qorvel {
namespace {

using testing::Polygon;
using testing::PolyList;
using testing::Session;

const std::string kA1 = Polygon("A", "1");
const std::string kB2 = Polygon("B", "2");
const std::string kA3 = Polygon("A", "3");
const std::string kSource = PolyList({kA1, kB2, kA3});
const std::string kRegrouped = PolyList({kB2, kA1 + kA3});

CommandReply Regroup(const std::string& file, const std::string& output = "") {
  const auto argument = [](const std::string& typed) {
    return script::ArgumentFile{typed, HostName::FromHostBytes(typed.c_str())};
  };
  script::RegroupRequest request{argument(file), "B", std::nullopt};
  if (!output.empty()) request.output = argument(output);
  return script::RegroupBrush(request);
}

/// The immutable flag on `path` for the object's lifetime; `applied` is false where the
/// file system has no such flag. It stops even root from adding a file to a folder.
class Immutable {
 public:
  explicit Immutable(const std::string& path) : path_(path) { applied = Change(true); }
  ~Immutable() {
    if (applied) Change(false);
  }
  Immutable(const Immutable&) = delete;
  Immutable& operator=(const Immutable&) = delete;
  bool applied = false;

 private:
  bool Change(bool set) const {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd == -1) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = set ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
  }
  std::string path_;
};

TEST(RegroupPosix, RefusesASourceWhoseFolderTakesNoNewFile) {
  Session session;
  std::filesystem::create_directory("fixed");
  session.WriteFile("fixed/brush.t3d", kSource);
  Immutable immutable("fixed");
  if (!immutable.applied) GTEST_SKIP() << "this file system has no immutable flag";

  const CommandReply reply = Regroup("fixed/brush.t3d");
  EXPECT_EQ(reply.exitCode, 1);
  EXPECT_EQ(reply.standardOutput, "");
  EXPECT_EQ(reply.standardError.rfind("qorvel: fixed/brush.t3d: cannot ", 0), 0u)
      << reply.standardError;
  EXPECT_EQ(session.ReadFile("fixed/brush.t3d"), kSource);
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator("fixed")) {
    entries.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(entries, std::vector<std::string>{"brush.t3d"});
}

// Every file operation of a run made to fail in turn: the run succeeds, or it ends with
// one line and exit 1, FILE whole (as it was, or regrouped complete), no work folder left.
TEST(RegroupPosix, AnyFailedFileOperationLeavesTheFileWholeAndNoWorkFolder) {
  for (const std::string output : {"", "out.t3d"}) {
    SCOPED_TRACE("output \"" + output + "\"");
    Session session;
    session.WriteFile("brush.t3d", kSource);
    hostfile::InjectFileFault(0, 0);
    ASSERT_EQ(Regroup("brush.t3d", output).exitCode, 0);
    const long operations = hostfile::FileOperationCount();
    ASSERT_GT(operations, 10);
    const std::string target = output.empty() ? "brush.t3d" : output;

    for (long failing = 1; failing <= operations; ++failing) {
      SCOPED_TRACE("failing operation " + std::to_string(failing));
      session.WriteFile("brush.t3d", kSource);
      std::filesystem::remove("out.t3d");
      hostfile::InjectFileFault(failing, ENOSPC);
      const CommandReply reply = Regroup("brush.t3d", output);
      hostfile::InjectFileFault(0, 0);

      EXPECT_EQ(reply.standardOutput, "");
      const std::string written = session.ReadFile(target);
      if (reply.exitCode == 0) {
        EXPECT_EQ(reply.standardError, "");
        EXPECT_EQ(written, kRegrouped);
      } else {
        EXPECT_EQ(reply.exitCode, 1);
        EXPECT_EQ(reply.standardError.rfind("qorvel: ", 0), 0u);
        EXPECT_EQ(std::count(reply.standardError.begin(), reply.standardError.end(), '\n'), 1)
            << reply.standardError;
        if (output.empty()) {
          EXPECT_TRUE(written == kSource || written == kRegrouped) << written;
        } else {
          EXPECT_EQ(session.ReadFile("brush.t3d"), kSource);
        }
      }
      for (const std::string& name : session.Files()) {
        EXPECT_TRUE(name == "brush.t3d" || name == "out.t3d") << name;
      }
    }
  }
}

}  // namespace
}  // namespace qorvel
