#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fault_injection.hpp"
#include "platform/line_file.hpp"
#include "platform/private_folder.hpp"
#include "support/script_run.hpp"
#include "support/temp_folder.hpp"

namespace qorvel {
namespace {

namespace fs = std::filesystem;

class PrivateFolderPosixTest : public ::testing::Test {
 protected:
  void TearDown() override { RemovePrivateFolder(); }

  std::string Target() const { return (directory_ / "brush.t3d").string(); }

  testing::TempFolder folder_{"qorvel-private-posix-"};
  const fs::path directory_ = folder_.path();
};

TEST_F(PrivateFolderPosixTest, IsReadableByItsOwnerOnly) {
  ASSERT_EQ(MakePrivateFolder(Target().c_str()), result::kOk);
  struct stat info;
  ASSERT_EQ(stat(PrivateFolderPath(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
}

TEST_F(PrivateFolderPosixTest, GoesBesideTheTargetThatALinkNames) {
  const fs::path elsewhere = directory_ / "elsewhere";
  fs::create_directories(elsewhere);
  std::ofstream(elsewhere / "real.t3d") << "Begin PolyList\r\n";
  fs::create_symlink(elsewhere / "real.t3d", directory_ / "link.t3d");
  ASSERT_EQ(MakePrivateFolder((directory_ / "link.t3d").c_str()), result::kOk);
  EXPECT_TRUE(fs::equivalent(fs::path(PrivateFolderPath()).parent_path().parent_path(), elsewhere));
}

// Sets or clears the immutable flag of a folder; false where the file system has none.
bool SetImmutable(const fs::path& folder, bool on) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  close(fd);
  return done;
}

TEST_F(PrivateFolderPosixTest, RefusesWhereTheFolderTakesNoNewEntry) {
  const fs::path locked = directory_ / "locked";
  fs::create_directories(locked);
  if (!SetImmutable(locked, true)) GTEST_SKIP() << "no immutable flag on this file system";
  const int made = MakePrivateFolder((locked / "brush.t3d").c_str());
  const bool empty = fs::is_empty(locked);
  SetImmutable(locked, false);
  EXPECT_EQ(made, result::kAccessDenied);
  EXPECT_STREQ(PrivateFolderPath(), "");
  EXPECT_TRUE(empty);
}

// Blocks until `fd` holds a line, then returns it without the line feed.
std::string ReadLine(int fd) {
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

int gHandoverPipe = -1;
void NoteHandover(int) {
  const char byte = 'h';
  [[maybe_unused]] const ssize_t ignored = write(gHandoverPipe, &byte, 1);
}

// Waits for `child` to end; one that still runs after ten seconds is killed, so a handler
// that swallows the signal fails the test instead of hanging it.
void WaitOrKill(pid_t child, int& status) {
  for (int waited = 0; waited < 1000; ++waited) {
    if (waitpid(child, &status, WNOHANG) == child) return;
    usleep(10000);
  }
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
}

enum class Before { kDefault, kOwnHandler };

struct KilledChild {
  std::string folder;       // the folder the child made, with a file in it
  int status = 0;           // its wait status
  bool handedOver = false;  // the handler that was there before ran too
};

enum class OpenWorkFile { kClosed, kKeptOpen };

// Forks a child that makes the private folder beside `target`, puts a work file in it (closed
// or kept open) and then dies of `signalNumber`: sent by the parent, or raised by itself (a
// fault, an abort).
KilledChild RunChildKilledBy(const std::string& target, int signalNumber, Before before,
                             bool selfInflicted, OpenWorkFile workFile = OpenWorkFile::kClosed) {
  int pipeFds[2];
  EXPECT_EQ(pipe(pipeFds), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    const rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    gHandoverPipe = pipeFds[1];
    if (before == Before::kOwnHandler) signal(signalNumber, NoteHandover);
    if (MakePrivateFolder(target.c_str()) != result::kOk) _exit(100);
    std::ofstream open(std::string(PrivateFolderPath()) + "Walls.tex");
    open << "   Begin Polygon\r\n" << std::flush;
    if (workFile == OpenWorkFile::kClosed) open.close();
    const std::string line = std::string(PrivateFolderPath()) + "\n";
    [[maybe_unused]] const ssize_t ignored = write(pipeFds[1], line.data(), line.size());
    if (selfInflicted) raise(signalNumber);
    for (;;) pause();
  }
  close(pipeFds[1]);
  KilledChild result;
  result.folder = ReadLine(pipeFds[0]);
  if (!selfInflicted) kill(child, signalNumber);
  WaitOrKill(child, result.status);
  char byte;
  result.handedOver = read(pipeFds[0], &byte, 1) == 1 && byte == 'h';
  close(pipeFds[0]);
  return result;
}

TEST_F(PrivateFolderPosixTest, AFatalSignalRemovesItAndStillEndsTheProcess) {
  const struct {
    int signalNumber;
    bool selfInflicted;
  } cases[] = {
      {SIGTERM, false}, {SIGINT, false}, {SIGHUP, false}, {SIGQUIT, false},
      {SIGPIPE, false}, {SIGSEGV, true}, {SIGABRT, true},
  };
  for (const auto& c : cases) {
    const KilledChild child =
        RunChildKilledBy(Target(), c.signalNumber, Before::kDefault, c.selfInflicted);
    const std::string name = strsignal(c.signalNumber);
    ASSERT_FALSE(child.folder.empty()) << name;
    EXPECT_FALSE(fs::exists(child.folder)) << name << " left " << child.folder;
    if (c.signalNumber == SIGSEGV && WIFEXITED(child.status)) {
      // A sanitizer's own fault handler, which ours passes the fault on to, reports and exits.
      EXPECT_NE(WEXITSTATUS(child.status), 0) << name;
      continue;
    }
    ASSERT_TRUE(WIFSIGNALED(child.status)) << name << ": status " << child.status;
    EXPECT_EQ(WTERMSIG(child.status), c.signalNumber) << name;
  }
  EXPECT_TRUE(fs::is_empty(directory_));
}

TEST_F(PrivateFolderPosixTest, TheHandlerThatWasThereBeforeStillRuns) {
  const KilledChild child = RunChildKilledBy(Target(), SIGTERM, Before::kOwnHandler, false);
  EXPECT_FALSE(fs::exists(child.folder));
  EXPECT_TRUE(child.handedOver);
  ASSERT_TRUE(WIFSIGNALED(child.status)) << "status " << child.status;
  EXPECT_EQ(WTERMSIG(child.status), SIGTERM);
}

// A child that makes the private folder beside `target`, with a work file in it, and lives
// on until killed; its folder's path.
std::string StartLiveChild(const std::string& target, pid_t& child) {
  int pipeFds[2];
  EXPECT_EQ(pipe(pipeFds), 0);
  child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    if (MakePrivateFolder(target.c_str()) != result::kOk) _exit(100);
    std::ofstream(std::string(PrivateFolderPath()) + "Walls.tex") << "   Begin Polygon\r\n";
    const std::string line = std::string(PrivateFolderPath()) + "\n";
    [[maybe_unused]] const ssize_t ignored = write(pipeFds[1], line.data(), line.size());
    for (;;) pause();
  }
  close(pipeFds[1]);
  std::string folder = ReadLine(pipeFds[0]);
  close(pipeFds[0]);
  return folder;
}

// Folders beside the target that look like a run's at first sight but are not a dead run's.
void MakeLookalikes(const fs::path& directory) {
  const auto make = [&](const char* name, fs::perms perms, bool withLock) {
    const fs::path folder = directory / name;
    fs::create_directory(folder);
    if (withLock) std::ofstream(folder / "qorvel.lock") << "";
    fs::permissions(folder, perms);
  };
  make(".qorvel-notes1", fs::perms::owner_all, true);
  std::ofstream(directory / ".qorvel-notes1" / "notes.txt") << "mine\n";
  make(".qorvel-shared", fs::perms::owner_all | fs::perms::group_read, true);
  make(".qorvel-toolongname", fs::perms::owner_all, true);
  // No lock and a work file: a run where the file system takes no lock, alive or not.
  make(".qorvel-nolock", fs::perms::owner_all, false);
  fs::permissions(directory / ".qorvel-nolock", fs::perms::owner_all | fs::perms::others_all);
  std::ofstream(directory / ".qorvel-nolock" / "Walls.tex") << "";
  fs::permissions(directory / ".qorvel-nolock", fs::perms::owner_all);
  make(".qorvel-other1", fs::perms::owner_all, true);
  ASSERT_EQ(chown((directory / ".qorvel-other1").c_str(), 12345, 12345), 0);
  make("real-folder", fs::perms::owner_all, true);
  fs::create_directory_symlink("real-folder", directory / ".qorvel-linked");
}

// SIGKILL gives no handler a chance, so a later folder beside the same target removes the
// folders of dead runs: only those, never a live run's or a user's folder of a like name.
TEST_F(PrivateFolderPosixTest, ANewFolderRemovesDeadRunsFoldersBesideItOnly) {
  const KilledChild dead = RunChildKilledBy(Target(), SIGKILL, Before::kDefault, false);
  ASSERT_FALSE(dead.folder.empty());
  ASSERT_TRUE(fs::exists(dead.folder));
  pid_t live = 0;
  const std::string liveFolder = StartLiveChild(Target(), live);
  ASSERT_FALSE(liveFolder.empty());
  MakeLookalikes(directory_);
  const std::vector<std::string> lookalikes = {".qorvel-notes1",      ".qorvel-shared",
                                               ".qorvel-toolongname", ".qorvel-nolock",
                                               ".qorvel-other1",      ".qorvel-linked"};

  ASSERT_EQ(MakePrivateFolder(Target().c_str()), result::kOk);
  EXPECT_FALSE(fs::exists(dead.folder)) << dead.folder;
  EXPECT_TRUE(fs::exists(fs::path(liveFolder) / "Walls.tex")) << liveFolder;
  for (const std::string& name : lookalikes) {
    EXPECT_TRUE(fs::exists(fs::symlink_status(directory_ / name))) << name;
  }
  EXPECT_TRUE(fs::exists(directory_ / ".qorvel-notes1" / "notes.txt"));
  EXPECT_TRUE(fs::exists(directory_ / "real-folder" / "qorvel.lock"));

  // Once dead, the live run's folder goes too, at the next folder's making.
  int status = 0;
  kill(live, SIGKILL);
  waitpid(live, &status, 0);
  ASSERT_EQ(MakePrivateFolder(Target().c_str()), result::kOk);
  EXPECT_FALSE(fs::exists(liveFolder)) << liveFolder;
  RemovePrivateFolder();
  for (const std::string& name : lookalikes) {
    EXPECT_TRUE(fs::exists(fs::symlink_status(directory_ / name))) << name;
  }
}

// Where a file system cannot remove an open file (FUSE keeps it as ".fuse_hidden...", NFS
// as ".nfs..." until its last close), the folder goes only when each file in it is closed
// first: at the end of a run, and when a signal ends it with its work files open.
class HiddenOpenFiles {
 public:
  HiddenOpenFiles() { HideOpenFilesOnRemoval(true); }
  ~HiddenOpenFiles() { HideOpenFilesOnRemoval(false); }
  HiddenOpenFiles(const HiddenOpenFiles&) = delete;
  HiddenOpenFiles& operator=(const HiddenOpenFiles&) = delete;
};

TEST_F(PrivateFolderPosixTest, GoesWhereOpenFilesCannotBeRemoved) {
  const HiddenOpenFiles hidden;
  {
    const PrivateFolderGuard guard;
    ASSERT_EQ(MakePrivateFolder(Target().c_str()), result::kOk);
    LineFile workFile;
    workFile.Bind(Line(std::string(PrivateFolderPath()) + "Walls.tex"));
    workFile.OpenForWriting();
    workFile.WriteLine(Line("   Begin Polygon"));
    workFile.Close();
  }
  EXPECT_EQ(testing::EntryNames(directory_), std::vector<std::string>{});
  for (const int signalNumber : {SIGTERM, SIGHUP}) {
    const KilledChild child =
        RunChildKilledBy(Target(), signalNumber, Before::kDefault, false, OpenWorkFile::kKeptOpen);
    ASSERT_FALSE(child.folder.empty());
    EXPECT_FALSE(fs::exists(child.folder)) << strsignal(signalNumber);
    EXPECT_TRUE(WIFSIGNALED(child.status) && WTERMSIG(child.status) == signalNumber);
  }
  EXPECT_TRUE(fs::is_empty(directory_));
}

// A regroup where the folder makes no nameless files (EOPNOTSUPP for O_TMPFILE at each
// file operation in turn) and cannot remove open ones leaves nothing beside the brush.
TEST_F(PrivateFolderPosixTest, ARegroupWithoutNamelessFilesLeavesNothingBehind) {
  const testing::InFolder inFolder(directory_);
  const std::string brush =
      "Begin PolyList\r\n"
      "   Begin Polygon Texture=A\r\n      Origin   +00001.0,+0.0,+0.0\r\n   End Polygon\r\n"
      "   Begin Polygon Texture=B\r\n      Origin   +00002.0,+0.0,+0.0\r\n   End Polygon\r\n"
      "End PolyList\r\n";
  const auto write = [&brush] { std::ofstream("brush.t3d", std::ios::binary) << brush; };
  write();
  const HiddenOpenFiles hidden;
  hostfile::InjectFileFault(0, 0);
  ASSERT_EQ(testing::Regroup("brush.t3d", "B").exitCode, 0);
  const long operations = hostfile::FileOperationCount();
  bool namedFiles = false;
  for (long failing = 1; failing <= operations; ++failing) {
    SCOPED_TRACE("EOPNOTSUPP at file operation " + std::to_string(failing));
    write();
    hostfile::InjectFileFault(failing, EOPNOTSUPP);
    const CommandReply reply = testing::Regroup("brush.t3d", "B");
    // A run that makes named files in place of nameless ones makes more file operations.
    namedFiles |= reply.exitCode == 0 && hostfile::FileOperationCount() > operations;
    hostfile::InjectFileFault(0, 0);
    EXPECT_EQ(testing::EntryNames(directory_), std::vector<std::string>{"brush.t3d"})
        << reply.standardError;
  }
  EXPECT_TRUE(namedFiles);
}

// What a run's folder holds once the run is dead, and what it may hold while a run lives:
// a later run removes the first kind only.
TEST_F(PrivateFolderPosixTest, ALaterRunTellsADeadRunsFolderByItsLockAndWhatItHolds) {
  const auto firstLine = [](const char* path) {
    std::string line;
    std::ifstream in(path);
    std::getline(in, line);
    return line;
  };
  const std::string machine = firstLine("/etc/machine-id");
  const std::string boot = firstLine("/proc/sys/kernel/random/boot_id");
  struct Case {
    const char* name;
    const char* lock;  ///< what the lock file holds, or null for none
    std::vector<const char*> files;
    bool removed;
  };
  const std::string thisBoot = machine + " " + boot;
  const std::string earlierBoot = machine + " 00000000-0000-0000-0000-000000000000";
  const Case cases[] = {
      {".qorvel-empty1", nullptr, {}, true},
      {".qorvel-fuse01", nullptr, {".fuse_hidden0000000300000001"}, true},
      {".qorvel-nfs001", nullptr, {".nfs000000000123", ".nfs000000000124"}, true},
      {".qorvel-lock01", "", {"Walls.tex", ".fuse_hidden0000000300000002"}, true},
      {".qorvel-lock02", thisBoot.c_str(), {"Walls.tex", ".nfs000000000125"}, true},
      {".qorvel-lock03",
       machine.empty() ? nullptr : earlierBoot.c_str(),
       {"Walls.tex"},
       !machine.empty()},
      {".qorvel-other1",
       "another-machine 00000000-0000-0000-0000-000000000000",
       {"Walls.tex"},
       false},
      {".qorvel-user01", nullptr, {".fuse_hidden0000000300000003", "notes.txt"}, false},
      {".qorvel-user02", "", {"Walls.tex", ".nfs000000000126", "notes.txt"}, false},
      {".qorvel-work01", nullptr, {"Walls.tex", ".nfs000000000127"}, false},
  };
  // The lock a later run takes is closed before it is removed, as every file is.
  const HiddenOpenFiles hidden;
  for (const Case& c : cases) {
    const fs::path folder = directory_ / c.name;
    fs::create_directory(folder);
    if (c.lock != nullptr) std::ofstream(folder / "qorvel.lock") << c.lock;
    for (const char* file : c.files) std::ofstream(folder / file) << "";
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
  }
  ASSERT_EQ(MakePrivateFolder(Target().c_str()), result::kOk);
  RemovePrivateFolder();
  for (const Case& c : cases) {
    EXPECT_EQ(fs::exists(directory_ / c.name), !c.removed) << c.name;
  }
}

}  // namespace
}  // namespace qorvel
