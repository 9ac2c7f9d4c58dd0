#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "brush_fixture.hpp"
#include "platform/console/palette.hpp"
#include "platform/fault_injection.hpp"
#include "platform/host_error.hpp"
#include "platform/host_name.hpp"
#include "script/script_commands.hpp"
#include "script/standard_input.hpp"
#include "support/script_run.hpp"

// What the host said, in its own words, on the screen and in the script's error lines, about
// the file the failure concerns.

namespace qorvel {
namespace {

using testing::ExpectMessage;
using testing::KeyScript;
using testing::MessageAreaBlank;
using testing::Polygon;
using testing::PolyList;
using testing::Session;
using testing::TrimmedRow;
namespace entry = testing::entry;
namespace fs = std::filesystem;

/// A brush of `count` polygons of textures A and B, about 150 bytes each.
std::string Brush(int count) {
  std::string polygons;
  for (int i = 0; i < count; ++i) polygons += Polygon(i % 2 == 0 ? "A" : "B", std::to_string(i));
  return "Begin PolyList\r\n" + polygons + "End PolyList\r\n";
}

CommandReply Regroup(const std::string& file, const std::string& output = "") {
  return testing::Regroup(file, "B", output);
}

/// A tmpfs of `bytes` mounted on the new folder `path` while the object lives; `mounted` is
/// false where mounting is refused (no privilege).
class SmallFileSystem {
 public:
  SmallFileSystem(const std::string& path, std::size_t bytes) : path_(fs::absolute(path)) {
    fs::create_directory(path_);
    const std::string options = "size=" + std::to_string(bytes);
    mounted = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallFileSystem() {
    if (mounted) ::umount2(path_.c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  bool MakeReadOnly() const {
    return ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }
  bool mounted = false;

 private:
  fs::path path_;
};

/// `path` held by another program, as far as this one can tell: a lock on an open file
/// description of its own.
class HeldElsewhere {
 public:
  explicit HeldElsewhere(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY)) {
    held = fd_ != -1 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
  }
  ~HeldElsewhere() {
    if (fd_ != -1) ::close(fd_);
  }
  HeldElsewhere(const HeldElsewhere&) = delete;
  HeldElsewhere& operator=(const HeldElsewhere&) = delete;
  bool held = false;

 private:
  int fd_;
};

/// A file-size limit of `bytes` (ulimit -f) while the object lives, with SIGXFSZ ignored as the
/// program ignores it, so that a write past it fails with EFBIG.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit = {bytes, saved_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  struct rlimit saved_ = {};
  void (*previous_)(int) = SIG_DFL;
};

/// Undoes an injected fault once the run is over.
struct InjectedFault {
  InjectedFault(long operation, int error) { hostfile::InjectFileFault(operation, error); }
  ~InjectedFault() { hostfile::InjectFileFault(0, 0); }
};

TEST(HostErrorsPosix, TheScriptSaysWhatTheHostSaidAboutTheFileItConcerns) {
  using Guard = std::shared_ptr<void>;
  struct Case {
    const char* what;
    std::string file;
    std::string output;
    std::function<Guard()> arrange;  ///< what stands in the way, for as long as it is kept;
                                     ///< null where this host cannot make it
    std::string named;               ///< the file the error line names
    std::string reason;
  };
  const auto kept = [](auto* object) { return Guard(object); };
  const Case cases[] = {
      {"FILE a directory", "folder.t3d", "",
       [&] { return fs::create_directory("folder.t3d"), kept(new int); }, "folder.t3d",
       "Is a directory"},
      {"FILE a FIFO", "pipe.t3d", "",
       [&] { return ::mkfifo("pipe.t3d", 0600) == 0 ? kept(new int) : nullptr; }, "pipe.t3d",
       "Not a regular file"},
      {"FILE a loop of symbolic links", "loop.t3d", "",
       [&] { return fs::create_symlink("loop.t3d", "loop.t3d"), kept(new int); }, "loop.t3d",
       "Too many levels of symbolic links"},
      {"FILE unreadable (its open refused)", "brush.t3d", "",
       // The second file operation of a run opens FILE, after a look at what it is.
       [&] { return kept(new InjectedFault(2, EACCES)); }, "brush.t3d", "Permission denied"},
      {"FILE held by another program", "brush.t3d", "",
       [&] {
         auto* hold = new HeldElsewhere("brush.t3d");
         return hold->held ? kept(hold) : (delete hold, nullptr);
       },
       "brush.t3d", "File is in use by another program"},
      {"FILE on a read-only file system", "ro/brush.t3d", "",
       [&]() -> Guard {
         auto* mount = new SmallFileSystem("ro", 1 << 20);
         Guard guard(mount);
         if (!mount->mounted) return nullptr;
         fs::copy_file("brush.t3d", "ro/brush.t3d");
         return mount->MakeReadOnly() ? guard : nullptr;
       },
       "ro/brush.t3d", "Read-only file system"},
      {"a file-size limit", "brush.t3d", "", [&] { return kept(new FileSizeLimit(4096)); },
       "brush.t3d", "File too large"},
      {"a file-size limit, the work files beside OUT", "brush.t3d", "out/out.t3d",
       [&] { return fs::create_directory("out"), kept(new FileSizeLimit(4096)); }, "out/out.t3d",
       "File too large"},
      {"a full file system where OUT and its work files stand", "brush.t3d", "small/out.t3d",
       [&]() -> Guard {
         auto* mount = new SmallFileSystem("small", 64 * 1024);
         return mount->mounted ? Guard(mount) : (delete mount, nullptr);
       },
       "small/out.t3d", "No space left on device"},
  };
  const std::string brush = Brush(2000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session session;
    session.WriteFile("brush.t3d", brush);
    CommandReply reply;
    {
      const Guard obstacle = c.arrange();
      if (obstacle == nullptr) {
        std::printf("[  SKIPPED ] %s: cannot be arranged here\n", c.what);
        continue;
      }
      reply = Regroup(c.file, c.output);
    }
    EXPECT_EQ(reply.exitCode, 1);
    EXPECT_EQ(reply.standardOutput, "");
    const std::string& line = reply.standardError;
    EXPECT_EQ(line.rfind("qorvel: " + c.named + ": ", 0), 0u) << line;
    const std::string end = " (" + c.reason + ")\n";
    ASSERT_GE(line.size(), end.size()) << line;
    EXPECT_EQ(line.substr(line.size() - end.size()), end) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
    EXPECT_EQ(session.ReadFile("brush.t3d"), brush);
  }
}

// Every file operation of a run with OUT in a folder of its own made to fail in turn: each
// error line names FILE or OUT, never the work folder (gone by then), and gives the host's
// words for what failed.
TEST(HostErrorsPosix, EveryFailureNamesTheSourceOrTheTargetWithTheHostsWords) {
  Session session;
  session.WriteFile("brush.t3d", Brush(4));
  fs::create_directory("out");
  hostfile::InjectFileFault(0, 0);
  ASSERT_EQ(Regroup("brush.t3d", "out/out.t3d").exitCode, 0);
  const long operations = hostfile::FileOperationCount();
  int failures = 0;
  for (long failing = 1; failing <= operations; ++failing) {
    SCOPED_TRACE("failing operation " + std::to_string(failing));
    fs::remove("out/out.t3d");
    CommandReply reply;
    {
      const InjectedFault fault(failing, ENOSPC);
      reply = Regroup("brush.t3d", "out/out.t3d");
    }
    if (reply.exitCode == 0) continue;
    ++failures;
    const std::string& line = reply.standardError;
    const bool namesFile = line.rfind("qorvel: brush.t3d: ", 0) == 0;
    const bool namesOut = line.rfind("qorvel: out/out.t3d: ", 0) == 0;
    EXPECT_TRUE(namesFile || namesOut) << line;
    const std::string end = " (No space left on device)\n";
    EXPECT_EQ(line.size() > end.size() ? line.substr(line.size() - end.size()) : line, end) << line;
  }
  EXPECT_GT(failures, 10);
}

/// $TMPDIR set to `folder` while the object lives.
class TemporaryFolderSet {
 public:
  explicit TemporaryFolderSet(const std::string& folder) {
    if (const char* value = std::getenv("TMPDIR")) saved_ = value;
    ::setenv("TMPDIR", folder.c_str(), 1);
  }
  ~TemporaryFolderSet() {
    if (saved_) {
      ::setenv("TMPDIR", saved_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  TemporaryFolderSet(const TemporaryFolderSet&) = delete;
  TemporaryFolderSet& operator=(const TemporaryFolderSet&) = delete;

 private:
  std::optional<std::string> saved_;
};

constexpr const char* kFullDisk =
    ": cannot write a work file beside it (No space left on device)\n";

// Work files that fill the disk, at the last writes before they are read back or while the
// split writes them: the line says that writing a work file failed, beside the file written
// or in the temporary folder where the result goes to standard output.
TEST(HostErrorsPosix, AFullDiskIsAWorkFileThatCannotBeWritten) {
  struct Case {
    const char* what;
    int polygons;
    std::size_t bytes;  ///< of the file system mounted on small/
    std::string file;
    std::string output;  ///< "-": standard output, the work files in $TMPDIR (small/)
    std::string named;   ///< relative to the test's folder
  };
  const Case cases[] = {
      {"beside OUT, at the last writes", 2000, 64 * 1024, "brush.t3d", "small/out.t3d",
       "small/out.t3d"},
      {"beside OUT, while splitting", 20000, 64 * 1024, "brush.t3d", "small/out.t3d",
       "small/out.t3d"},
      {"beside FILE", 4000, 1 << 20, "small/brush.t3d", "", "small/brush.t3d"},
      {"in $TMPDIR", 2000, 64 * 1024, "brush.t3d", "-", "small/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session session;
    const std::string brush = Brush(c.polygons);
    session.WriteFile("brush.t3d", brush);
    const SmallFileSystem mount("small", c.bytes);
    if (!mount.mounted) GTEST_SKIP() << "no tmpfs can be mounted here";
    if (c.file != "brush.t3d") fs::copy_file("brush.t3d", c.file);
    CommandReply reply;
    std::string named = c.named;
    if (c.output == "-") {
      named = fs::absolute(c.named).string();
      const TemporaryFolderSet temporary(named);
      reply = script::RegroupBrush(
          {testing::Argument(c.file), "B", script::StandardStreamFile(), false});
    } else {
      reply = Regroup(c.file, c.output);
    }
    EXPECT_EQ(reply.exitCode, 1);
    EXPECT_EQ(reply.standardError, "qorvel: " + named + kFullDisk);
    EXPECT_EQ(session.ReadFile(c.file), brush);
  }
}

// The same where the folder makes no file without a name (O_TMPFILE refused at the one open
// that asks for it): the work files stand in a private folder beside OUT. Its making removes
// the folder a dead run left there, which tells the runs that took that way.
TEST(HostErrorsPosix, AFullDiskIsAWorkFileThatCannotBeWrittenInThePrivateFolderToo) {
  Session session;
  session.WriteFile("brush.t3d", Brush(2000));
  const SmallFileSystem mount("small", 64 * 1024);
  if (!mount.mounted) GTEST_SKIP() << "no tmpfs can be mounted here";
  int privateFolderRuns = 0;
  for (long failing = 1; failing <= 60; ++failing) {
    SCOPED_TRACE("EOPNOTSUPP at operation " + std::to_string(failing));
    fs::create_directory("small/.qorvel-dead01");
    fs::permissions("small/.qorvel-dead01", fs::perms::owner_all);
    std::ofstream("small/.qorvel-dead01/qorvel.lock") << "";
    CommandReply reply;
    {
      const InjectedFault fault(failing, EOPNOTSUPP);
      reply = Regroup("brush.t3d", "small/out.t3d");
    }
    EXPECT_EQ(reply.exitCode, 1);
    if (fs::exists("small/.qorvel-dead01")) {
      fs::remove_all("small/.qorvel-dead01");
      continue;
    }
    ++privateFolderRuns;
    EXPECT_EQ(reply.standardError, "qorvel: small/out.t3d" + std::string(kFullDisk));
  }
  EXPECT_GT(privateFolderRuns, 0);
}

// A number the table does not know gets the C library's words, never a bare number.
TEST(HostErrorTextPosix, ANumberWithoutAnEntryGetsTheCLibrarysText) {
  EXPECT_STREQ(hostfile::HostErrorText(EDOM), "Numerical argument out of domain");
}

TEST(HostErrorsPosix, TheScreenGivesTheHostsWordsForAReadOnlyFileSystem) {
  Session session;
  SmallFileSystem mount("ro", 1 << 20);
  if (!mount.mounted) GTEST_SKIP() << "no tmpfs can be mounted here";
  session.WriteFile("ro/brush.t3d", Brush(4));
  ASSERT_TRUE(mount.MakeReadOnly());
  session.Run(KeyScript()
                  .Open("ro/brush.t3d")
                  .Command(entry::kList)
                  .Command(entry::kSplit)
                  .Command(entry::kSave));
  ExpectMessage(session, "QORVEL cannot store beside the source: Read-only file system.", 20,
                colour::kLightRed, 3000);
  testing::ReleaseFiles(session);
}

// A texture name can fill a header line: the refusal naming it is cut to the 77 columns that
// ClearMessageArea blanks, so a shorter message after it shows nothing of it.
TEST(HostErrorsPosix, ARefusalWithALongTextureNameFitsTheMessageArea) {
  Session session;
  const std::string header = "   Begin Polygon Texture=";
  const std::string name(255 - header.size(), 'N');
  session.WriteFile(
      "brush.t3d", PolyList({Polygon("A", "1"), testing::CrLf({header + name, "   End Polygon"})}));
  fs::create_directory(name + ".tex");
  session.Run(KeyScript().Open("brush.t3d").Command(entry::kList).Command(entry::kSplit).Open("x"));

  const std::string refusal =
      "Texture ...: work file cannot be created (Is a directory), nothing was split.";
  ExpectMessage(session, refusal, 20, colour::kLightRed, 1000);
  const testing::PauseRecord* shown = session.FindPause(refusal, 20);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(TrimmedRow(shown->screen, 20), refusal);
  for (int row = 21; row <= 24; ++row) EXPECT_EQ(TrimmedRow(shown->screen, row), "");

  const std::string shorter = "File is already open, close it before opening another.";
  const testing::PauseRecord* after = session.FindPause(shorter, 20);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(TrimmedRow(after->screen, 20), shorter) << "nothing of the refusal after it";
  for (int row = 21; row <= 24; ++row) EXPECT_EQ(TrimmedRow(after->screen, row), "");
  EXPECT_TRUE(MessageAreaBlank(session.screen()));
}

}  // namespace
}  // namespace qorvel
