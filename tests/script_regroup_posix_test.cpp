#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "brush_fixture.hpp"
#include "platform/fault_injection.hpp"
#include "platform/host_name.hpp"
#include "script/regroup_seam.hpp"
#include "script/script_commands.hpp"
#include "support/script_run.hpp"
#include "support/textured_brush.hpp"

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
  return testing::Regroup(file, "B", output);
}

/// A file-system flag (immutable, append-only) on `path` for the object's lifetime;
/// `applied` is false where the file system has no such flag. Either stops even root: an
/// immutable folder takes no new file, an append-only one lets none be renamed or removed.
class Flagged {
 public:
  Flagged(const std::string& path, int flag) : path_(path), flag_(flag) { applied = Change(true); }
  ~Flagged() {
    if (applied) Change(false);
  }
  Flagged(const Flagged&) = delete;
  Flagged& operator=(const Flagged&) = delete;
  bool applied = false;

 private:
  bool Change(bool set) const {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd == -1) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = set ? flags | flag_ : flags & ~flag_;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
  }
  std::string path_;
  int flag_;
};

std::vector<std::string> EntriesOf(const std::string& folder) {
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    entries.push_back(entry.path().filename().string());
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// The target's folder takes no new file, or takes one but lets nothing be renamed or
// removed: refused before anything is made there, in place and with --output alike.
TEST(RegroupPosix, RefusesATargetWhoseFolderTakesNoNewFileOrLetsNoneGo) {
  const struct {
    const char* what;
    int flag;
    bool output;
  } cases[] = {{"immutable folder", FS_IMMUTABLE_FL, false},
               {"immutable folder, OUT in it", FS_IMMUTABLE_FL, true},
               {"append-only folder", FS_APPEND_FL, false},
               {"append-only folder, OUT in it", FS_APPEND_FL, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Session session;
    std::filesystem::create_directory("fixed");
    const std::string file = c.output ? "brush.t3d" : "fixed/brush.t3d";
    const std::string target = c.output ? "fixed/out.t3d" : file;
    session.WriteFile(file, kSource);
    if (c.output) session.WriteFile("fixed/out.t3d", "old\r\n");
    const std::vector<std::string> before = EntriesOf("fixed");
    CommandReply reply;
    {
      Flagged flagged("fixed", c.flag);
      if (!flagged.applied) GTEST_SKIP() << "this file system has no such flag";
      reply = Regroup(file, c.output ? target : "");
    }
    EXPECT_EQ(reply.exitCode, 1);
    EXPECT_EQ(reply.standardOutput, "");
    EXPECT_EQ(reply.standardError.rfind("qorvel: " + target + ": cannot ", 0), 0u)
        << reply.standardError;
    EXPECT_EQ(session.ReadFile(file), kSource);
    if (c.output) {
      EXPECT_EQ(session.ReadFile(target), "old\r\n");
    }
    EXPECT_EQ(EntriesOf("fixed"), before);
  }
}

/// A folder as a run that kept its work files in one leaves it: the lock, a work file.
void MakeRunFolder(const std::string& name) {
  std::filesystem::create_directory(name);
  std::filesystem::permissions(name, std::filesystem::perms::owner_all);
  std::ofstream(name + "/qorvel.lock") << "";
  std::ofstream(name + "/A.tex") << kA1;
}

// Where the folder makes no file without a name (O_TMPFILE refused at the one open that
// asks for it), the work files go into a private folder; making it removes the folders
// that dead runs left beside the target, and a live run's folder (its lock held) stays.
TEST(RegroupPosix, WithoutUnnamedFilesAPrivateFolderStandsInAndDeadRunsFoldersGo) {
  bool fallbackSeen = false;
  for (long failing = 1; failing <= 60; ++failing) {
    SCOPED_TRACE("EOPNOTSUPP at operation " + std::to_string(failing));
    Session session;
    session.WriteFile("brush.t3d", kSource);
    MakeRunFolder(".qorvel-dead01");
    MakeRunFolder(".qorvel-live01");
    const int liveLock = ::open(".qorvel-live01/qorvel.lock", O_RDONLY);
    ASSERT_EQ(::flock(liveLock, LOCK_EX), 0);

    hostfile::InjectFileFault(failing, EOPNOTSUPP);
    const CommandReply reply = Regroup("brush.t3d");
    hostfile::InjectFileFault(0, 0);
    ::close(liveLock);

    EXPECT_TRUE(std::filesystem::exists(".qorvel-live01/A.tex"));
    const bool deadGone = !std::filesystem::exists(".qorvel-dead01");
    if (reply.exitCode == 0) {
      EXPECT_EQ(session.ReadFile("brush.t3d"), kRegrouped);
      std::vector<std::string> left = {"brush.t3d", ".qorvel-live01"};
      if (!deadGone) left.push_back(".qorvel-dead01");
      std::sort(left.begin(), left.end());
      EXPECT_EQ(session.Files(), left);
      fallbackSeen = fallbackSeen || deadGone;
    } else {
      EXPECT_EQ(reply.exitCode, 1);
      const std::string written = session.ReadFile("brush.t3d");
      EXPECT_TRUE(written == kSource || written == kRegrouped) << written;
    }
  }
  EXPECT_TRUE(fallbackSeen);
}

// Named work files in the private folder, one for each of a hundred textures: the brush
// regrouped as the model groups it, the folder gone.
TEST(RegroupPosix, APrivateFolderTakesTheWorkFilesOfAHundredTextures) {
  const std::vector<std::string> names = testing::GeneratedTextureNames(100);
  const std::string brush = testing::TexturedBrush(names, 300);
  const std::string expected =
      testing::ModelRegroup(testing::ParseModelBrush(brush), {names[99], names[9]});
  bool fallbackSeen = false;
  for (long failing = 1; failing <= 60 && !fallbackSeen; ++failing) {
    SCOPED_TRACE("EOPNOTSUPP at operation " + std::to_string(failing));
    Session session;
    session.WriteFile("brush.t3d", brush);
    MakeRunFolder(".qorvel-dead01");
    hostfile::InjectFileFault(failing, EOPNOTSUPP);
    const CommandReply reply = testing::Regroup("brush.t3d", "100,10");
    hostfile::InjectFileFault(0, 0);
    const std::string written = session.ReadFile("brush.t3d");
    if (reply.exitCode != 0) {
      EXPECT_EQ(reply.exitCode, 1);
      EXPECT_TRUE(written == brush || written == expected) << "the brush is not whole";
      continue;
    }
    EXPECT_TRUE(written == expected) << "the brush is not regrouped as the model has it";
    fallbackSeen = !std::filesystem::exists(".qorvel-dead01");
    if (fallbackSeen) {
      EXPECT_EQ(session.Files(), std::vector<std::string>{"brush.t3d"});
    }
  }
  EXPECT_TRUE(fallbackSeen);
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

// Another program changes FILE between the run's reading and its commit: its tail rewritten
// in place with its size kept, a polygon of a new texture appended, a new file renamed over
// it. Each run is refused; FILE stays as the other program left it, OUT as it was, and
// nothing is left behind.
TEST(RegroupPosix, RefusesABrushThatAnotherProgramChangesDuringTheRun) {
  const std::string kC4 = Polygon("C", "4");
  std::string tailRewritten = kSource;
  tailRewritten[tailRewritten.rfind("Texture=A") + 8] = 'C';
  ASSERT_NE(tailRewritten, kSource);
  // File times advance with the kernel's clock tick, a few milliseconds apart.
  const auto nextTick = [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
  const struct {
    const char* what;
    std::function<void()> change;
    std::string changed;
  } cases[] = {
      {"its tail rewritten, its size kept",
       [&] {
         nextTick();
         std::fstream file("brush.t3d", std::ios::in | std::ios::out | std::ios::binary);
         file.seekp(static_cast<std::streamoff>(tailRewritten.rfind("Texture=C")));
         file << "Texture=C";
       },
       tailRewritten},
      {"a polygon appended",
       [&] {
         nextTick();
         std::ofstream("brush.t3d", std::ios::app | std::ios::binary) << kC4;
       },
       kSource + kC4},
      {"a new file renamed over it",
       [&] {
         std::ofstream("brush.new", std::ios::binary) << PolyList({kC4});
         std::filesystem::rename("brush.new", "brush.t3d");
       },
       PolyList({kC4})},
  };
  for (const auto& c : cases) {
    for (const std::string output : {"", "out.t3d"}) {
      SCOPED_TRACE(std::string(c.what) + (output.empty() ? ", in place" : ", to OUT"));
      Session session;
      session.WriteFile("brush.t3d", kSource);
      session.WriteFile("out.t3d", "old out\r\n");
      const std::vector<std::string> before = session.Files();
      script::SetBeforeRegroupCommit(c.change);
      const CommandReply reply = Regroup("brush.t3d", output);
      script::SetBeforeRegroupCommit({});
      EXPECT_EQ(reply.exitCode, 1);
      EXPECT_EQ(reply.standardOutput, "");
      EXPECT_EQ(reply.standardError,
                "qorvel: brush.t3d: changed while it was regrouped; nothing was written\n");
      EXPECT_EQ(session.ReadFile("brush.t3d"), c.changed);
      EXPECT_EQ(session.ReadFile("out.t3d"), "old out\r\n");
      EXPECT_EQ(session.Files(), before) << "a file was left behind";
    }
  }
  // Nothing done at that moment, nothing refused.
  Session session;
  session.WriteFile("brush.t3d", kSource);
  script::SetBeforeRegroupCommit([] {});
  const CommandReply reply = Regroup("brush.t3d");
  script::SetBeforeRegroupCommit({});
  EXPECT_EQ(reply.exitCode, 0) << reply.standardError;
  EXPECT_EQ(session.ReadFile("brush.t3d"), kRegrouped);
}

}  // namespace
}  // namespace qorvel
