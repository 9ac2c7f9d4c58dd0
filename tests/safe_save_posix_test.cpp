// Save and Save as on real folders: what a folder or a source that cannot take a new file
// does to a save, long names, a file-size limit, the metadata a replaced source keeps, and
// the targets Save as meets.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "brush_fixture.hpp"
#include "platform/console/palette.hpp"
#include "platform/fault_injection.hpp"
#include "platform/line_file.hpp"
#include "support/access_acl_posix.hpp"

namespace qorvel {
namespace {

using testing::CrLf;
using testing::ExpectMessage;
using testing::KeyScript;
using testing::Polygon;
using testing::PolyList;
using testing::ReleaseFiles;
using testing::Session;
namespace entry = testing::entry;
namespace fs = std::filesystem;

const std::string kA1 = Polygon("A", "1");
const std::string kB2 = Polygon("B", "2");
const std::string kSource = CrLf({"Begin PolyList"}) + kA1 + kB2 + CrLf({"End PolyList"});
// A stays before B, as no script here changes the table order.
const std::string kRecomposed = PolyList({kA1, kB2});

// Returns 0 when the file is missing, which the Save as test uses to tell a new target from an
// existing one. stat follows symbolic links, so a link gives the number of the file it leads to.
ino_t InodeOf(const std::string& name) {
  struct stat info;
  return ::stat(name.c_str(), &info) == 0 ? info.st_ino : 0;
}

/// Sets or clears inode flags (immutable, append-only) on `path` for its lifetime, as
/// chattr does. `applied` is false where the file system has no such flags.
class InodeFlags {
 public:
  InodeFlags(const std::string& path, int flags) : path_(path), flags_(flags) {
    // Done in the body, once every member is set: path_ and flags_ are declared after `applied`,
    // so an initializer of `applied` that called Change would read them too early.
    applied = Change(flags_, true);
  }
  ~InodeFlags() {
    if (applied) Change(flags_, false);
  }
  InodeFlags(const InodeFlags&) = delete;
  InodeFlags& operator=(const InodeFlags&) = delete;
  bool applied = false;

 private:
  bool Change(int flags, bool set) const {
    // Read-only is enough for the flag calls and is the one mode that works throughout: a folder
    // cannot be opened for writing, nor can an immutable file, whose flag could then never be
    // cleared again.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd == -1) return false;
    int current = 0;
    // Reads the present flags first so that the others on the file survive the change. If the read
    // fails, `done` stays false and nothing is set. Setting these two flags also takes a
    // privilege, so an ordinary user ends with `applied` false.
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &current) == 0;
    current = set ? current | flags : current & ~flags;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &current) == 0;
    ::close(fd);
    return done;
  }
  std::string path_;
  int flags_;
};

/// Writes the source and the work files a split of it makes.
void WriteSourceAndWorkFiles(Session& session, const std::string& source = "brush.t3d") {
  session.WriteFile(source, kSource);
  session.WriteFile("A.tex", kA1);
  session.WriteFile("B.tex", kB2);
}

TEST(SaveOverSource, RefusesWhereNoNewFileCanReplaceTheSource) {
  struct Case {
    const char* label;
    bool onFolder;  ///< the flag goes on the folder, else on the source
    int flag;
    const char* reason;
  };
  const Case cases[] = {
      {"immutable folder", true, FS_IMMUTABLE_FL, "Folder is immutable"},
      {"append-only folder", true, FS_APPEND_FL, "Folder is append-only"},
      {"immutable source", false, FS_IMMUTABLE_FL, "File is immutable"},
      {"append-only source", false, FS_APPEND_FL, "File is append-only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Session session;
    WriteSourceAndWorkFiles(session);
    const std::vector<std::string> before = session.Files();
    const ino_t inode = InodeOf("brush.t3d");
    testing::SessionResult result;
    {
      // The inner block limits the flag to the run. It has to be cleared before the Session goes,
      // since an immutable or append-only folder does not let its files be deleted.
      InodeFlags flags(c.onFolder ? fs::current_path().string() : "brush.t3d", c.flag);
      if (!flags.applied) GTEST_SKIP() << "no inode flags on this file system";
      result =
          session.Run(KeyScript().Open("brush.t3d").Command(entry::kList).Command(entry::kSave));
      EXPECT_TRUE(session.state().brush.sourceFile.IsOpenForReading()) << "still open for reading";
    }
    EXPECT_FALSE(result.ended) << result.afterword;
    ExpectMessage(session, "QORVEL cannot store beside the source: " + std::string(c.reason) + ".",
                  20, colour::kLightRed, 3000);
    ExpectMessage(session, "The source is unchanged. Use Save as to store it elsewhere.", 21,
                  colour::kLightRed, 3000);
    EXPECT_TRUE(testing::MessageAreaBlank(session.screen()));
    ReleaseFiles(session);
    EXPECT_EQ(session.ReadFile("brush.t3d"), kSource);
    // The same inode and the same text together show that the source was neither replaced nor
    // rewritten.
    EXPECT_EQ(InodeOf("brush.t3d"), inode);
    EXPECT_EQ(session.Files(), before) << "nothing left in the folder";
  }
}

TEST(SaveOverSource, ReplacesASourceWhoseNameIsAsLongAsAFileNameMayBe) {
  Session session;
  // Linux file systems commonly allow 255 bytes in a name. A temporary name built by lengthening
  // this one would not fit: 250 plus the 8 of ".qorvel-" is already 258.
  const std::string name(250, 'n');
  WriteSourceAndWorkFiles(session, name);
  const ino_t inode = InodeOf(name);
  const auto result = session.Run(
      KeyScript().Open(name).Command(entry::kList).Command(entry::kSave).Command(entry::kClose));
  EXPECT_FALSE(result.ended) << result.afterword;
  EXPECT_EQ(session.ReadFile(name), kRecomposed);
  EXPECT_NE(InodeOf(name), inode) << "replaced, not rewritten in place";
  EXPECT_EQ(session.Files(), (std::vector<std::string>{"A.tex", "B.tex", name}));
}

/// Runs `script` in a child process whose files may grow to `limit` bytes (ulimit -f);
/// returns the child's exit code.
int RunUnderFileSizeLimit(Session& session, const KeyScript& script, rlim_t limit) {
  // The limit is set in a child because a lowered hard limit cannot be raised again by an ordinary
  // process, and the tests that follow must be free of it.
  const pid_t child = fork();
  if (child == 0) {
    // By default this signal kills the process at the limit. Ignored, it lets the write fail with
    // EFBIG, so the program's own error path runs.
    signal(SIGXFSZ, SIG_IGN);
    rlimit size{limit, limit};
    setrlimit(RLIMIT_FSIZE, &size);
    const auto result = session.Run(script);
    // _exit skips destructors and exit handlers, so the child does not tear down its copy of the
    // Session and the test run. 200 marks a session that did not end by itself, apart from the 101
    // expected below.
    _exit(result.ended ? result.exitCode : 200);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SaveOverSource, AWriteThatFailsPartWayLeavesTheSourceAndNothingElse) {
  std::string big;
  while (big.size() < 1'000'000) big += kA1;
  for (const std::string& name : {std::string("brush.t3d"), std::string(250, 'n')}) {
    SCOPED_TRACE(name.size());
    Session session;
    // Source and A.tex carry the same run of polygons, so the check of the work files passes and
    // the save really starts writing. The list exceeds 1'000'000 bytes against a limit of 300'000,
    // so the write fails part way.
    const std::string source = CrLf({"Begin PolyList"}) + big + kB2 + CrLf({"End PolyList"});
    WriteSourceAndWorkFiles(session, name);
    session.WriteFile(name, source);
    session.WriteFile("A.tex", big);
    const int code = RunUnderFileSizeLimit(
        session, KeyScript().Open(name).Command(entry::kList).Command(entry::kSave), 300'000);
    EXPECT_EQ(code, 101) << "the run-time error report of a failed write";
    EXPECT_EQ(session.ReadFile(name), source);
    EXPECT_EQ(session.Files(), (std::vector<std::string>{"A.tex", "B.tex", name}));
  }
}

/// The access ACL these tests set: user rw-, user 4242 r--, group r--, mask r--, other ---.
std::string AccessAcl() { return testing::AccessAcl(4, 4, 0); }

using testing::Attribute;

TEST(SaveOverSource, KeepsExtendedAttributesAndTheAccessAcl) {
  Session session;
  WriteSourceAndWorkFiles(session);
  const std::string acl = AccessAcl();
  if (setxattr("brush.t3d", "user.origin", "editor", 6, 0) != 0 ||
      setxattr("brush.t3d", "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
    GTEST_SKIP() << "no extended attributes or ACLs here: " << std::strerror(errno);
  }
  // Read back from the host rather than taken from `acl`, so both sides of the final comparison
  // come from the same call.
  const std::string aclBefore = Attribute("brush.t3d", "system.posix_acl_access");
  const ino_t inode = InodeOf("brush.t3d");
  session.Run(KeyScript()
                  .Open("brush.t3d")
                  .Command(entry::kList)
                  .Command(entry::kSave)
                  .Command(entry::kClose));
  EXPECT_EQ(session.ReadFile("brush.t3d"), kRecomposed);
  // A different inode means a new file, which has the attribute and the list only if the save
  // carried them over.
  EXPECT_NE(InodeOf("brush.t3d"), inode);
  EXPECT_EQ(Attribute("brush.t3d", "user.origin"), "editor");
  EXPECT_EQ(Attribute("brush.t3d", "system.posix_acl_access"), aclBefore);
}

TEST(SaveAs, WritesThroughANewFileAndKeepsLinksAsTheyAre) {
  struct Case {
    const char* label;
    void (*prepare)();
    const char* typed;
    const char* written;  ///< where the list lands
    bool sameInode;       ///< the file under `written` keeps its inode
    const char* refusal;  ///< Save as's refusal, or null
  };
  const Case cases[] = {
      {"new target", [] {}, "out.t3d", "out.t3d", false, nullptr},
      {"existing target", [] { std::ofstream("out.t3d") << "old"; }, "out.t3d", "out.t3d", false,
       nullptr},
      {"symbolic link",
       [] {
         // The list must land in real/out.t3d. Had the link itself been replaced, that file would
         // still say "old".
         fs::create_directory("real");
         std::ofstream("real/out.t3d") << "old";
         fs::create_symlink("real/out.t3d", "out.t3d");
       },
       "out.t3d", "real/out.t3d", false, nullptr},
      {"second hard link",
       [] {
         // Both names share one inode at first. The save gives out.t3d a new one, so other.t3d
         // stays with the old file instead of being rewritten through the shared inode.
         std::ofstream("other.t3d") << "old";
         fs::create_hard_link("other.t3d", "out.t3d");
       },
       "out.t3d", "out.t3d", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Session session;
    WriteSourceAndWorkFiles(session);
    c.prepare();
    const ino_t inode = InodeOf(c.written);
    const auto result = session.Run(KeyScript()
                                        .Open("brush.t3d")
                                        .Command(entry::kList)
                                        .Command(entry::kSaveAs)
                                        .Type(c.typed)
                                        .Enter());
    EXPECT_FALSE(result.ended) << result.afterword;
    ReleaseFiles(session);
    EXPECT_EQ(session.ReadFile(c.written), kRecomposed);
    // A target that did not exist before has no inode to compare.
    if (inode != 0) {
      EXPECT_EQ(InodeOf(c.written) == inode, c.sameInode);
    }
    for (const auto& name : session.Files()) {
      EXPECT_EQ(name.find(".qorvel-"), std::string::npos) << name;
    }
  }
  // A target that cannot be replaced gets Save as's own refusal.
  Session session;
  WriteSourceAndWorkFiles(session);
  session.WriteFile("out.t3d", "old");
  // Declared after `session`, so it is destroyed first and the flag is gone before the Session's
  // folder is dealt with.
  InodeFlags immutable("out.t3d", FS_IMMUTABLE_FL);
  if (!immutable.applied) GTEST_SKIP() << "no inode flags on this file system";
  session.Run(KeyScript()
                  .Open("brush.t3d")
                  .Command(entry::kList)
                  .Command(entry::kSaveAs)
                  .Type("out.t3d")
                  .Enter());
  ExpectMessage(session, "Error: file can not be created.", 21, colour::kLightRed, 1000);
  EXPECT_EQ(session.ReadFile("out.t3d"), "old");
}

// ---------------------------------------------------------------------------------------
// The replacement itself.

class Replacement : public ::testing::Test {
 protected:
  // The tests below drive LineFile directly, each starting from a source.t3d with one known line.
  void SetUp() override { session_.WriteFile("source.t3d", "old\r\n"); }
  Session session_;
};

/// How many of this process's descriptors lead to a deleted file named `name`.
int DeletedFilesHeld(const std::string& name = "source.t3d") {
  int count = 0;
  for (const auto& item : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    // Linux appends " (deleted)" to the link of a descriptor whose file has lost its name. An
    // entry that cannot be read is passed over.
    const auto target = fs::read_symlink(item.path(), error).string();
    // The leading slash keeps longer names with the same ending, such as mysource.t3d, out of the
    // count.
    if (!error && target.find("/" + name + " (deleted)") != std::string::npos) ++count;
  }
  return count;
}

TEST_F(Replacement, HoldsTheReplacedFileUntilReleased) {
  LineFile file;
  file.Bind(Line("source.t3d"));
  file.OpenForReading();
  const int heldBefore = DeletedFilesHeld();
  file.OpenForReplacing();
  file.WriteLine(Line("new"));
  file.CommitReplacement();
  EXPECT_EQ(session_.ReadFile("source.t3d"), "new\r\n");
  // Compared with the count before, so descriptors held elsewhere in the process do not matter.
  // The new file has taken the name, and the old one lives on through its descriptor alone.
  EXPECT_EQ(DeletedFilesHeld(), heldBefore + 1) << "the old source is still held";
  file.ReleaseReplacedFile();
  EXPECT_EQ(DeletedFilesHeld(), heldBefore);
  EXPECT_TRUE(file.IsOpenForWriting());
  file.Close();
}

TEST_F(Replacement, NinePendingAtOnceAllCommit) {
  LineFile files[9];
  for (int i = 0; i < 9; ++i) {
    files[i].Bind(Line(i == 0 ? std::string("source.t3d") : testing::Numbered("W", i) + ".tex"));
    // Opens and commits are in separate loops so that nine replacements are pending together.
    // Number 0 replaces an existing file with syncs, 1 to 8 create W1.tex to W8.tex without them.
    files[i].OpenForReplacing(Use::kStrict, i == 0 ? Durability::kSynced : Durability::kUnsynced);
    files[i].WriteLine(Line("text " + std::to_string(i)));
  }
  for (int i = 0; i < 9; ++i) {
    files[i].CommitReplacement();
    files[i].Close();
  }
  EXPECT_EQ(session_.ReadFile("source.t3d"), "text 0\r\n");
  EXPECT_EQ(session_.ReadFile("W8.tex"), "text 8\r\n");
  // Nine final names and nothing more: no temporary file remains.
  EXPECT_EQ(session_.Files().size(), 9u);
}

TEST_F(Replacement, AnUnsyncedCommitMakesNoSyncs) {
  long operations[2] = {};
  for (const Durability durability : {Durability::kSynced, Durability::kUnsynced}) {
    LineFile file;
    file.Bind(Line("source.t3d"));
    file.OpenForReplacing(Use::kStrict, durability);
    file.WriteLine(Line("new"));
    // Operation 0 makes nothing fail; the call starts the count anew. Placed after the write, it
    // leaves the commit's operations alone to be counted, and the count is taken before Close.
    hostfile::InjectFileFault(0, 0);
    file.CommitReplacement();
    operations[durability == Durability::kSynced ? 0 : 1] = hostfile::FileOperationCount();
    file.Close();
    EXPECT_EQ(session_.ReadFile("source.t3d"), "new\r\n");
  }
  // The file's fsync, and the folder's open, fsync and close.
  EXPECT_EQ(operations[0] - operations[1], 4);
}

// A synced replacement of an existing file asks the host to write each 8 MiB out as it
// goes, so that the commit's sync waits for the last stretch only; nothing else does.
TEST_F(Replacement, OnlyASyncedReplacementOfAnExistingFileIsWrittenOutEarly) {
  const Line line(std::string(kLineCapacity, 'p'));
  // A full line takes its capacity plus two bytes for CR LF. The total comes to just under 20 MiB,
  // which contains two whole stretches of 8 MiB and not a third at 24, hence the 2 expected below.
  const std::size_t lines = 20 * 1024 * 1024 / (kLineCapacity + 2);
  struct Case {
    const char* target;
    Durability durability;
    long writebacks;
  };
  long operations[3] = {};
  const Case cases[] = {{"source.t3d", Durability::kUnsynced, 0},
                        {"source.t3d", Durability::kSynced, 2},
                        {"new.t3d", Durability::kSynced, 0}};
  for (int i = 0; i < 3; ++i) {
    LineFile file;
    file.Bind(Line(cases[i].target));
    file.OpenForReplacing(Use::kStrict, cases[i].durability);
    // Counting starts after the open and stops before the commit, as both may differ between new
    // and existing targets. What remains is the writing, and the unsynced case 0 is the baseline
    // for it.
    hostfile::InjectFileFault(0, 0);
    for (std::size_t n = 0; n < lines; ++n) file.WriteLine(line);
    operations[i] = hostfile::FileOperationCount();
    file.CommitReplacement();
    file.Close();
    EXPECT_EQ(fs::file_size(cases[i].target), lines * (kLineCapacity + 2));
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(operations[i] - operations[0], cases[i].writebacks) << cases[i].target;
  }
}

TEST_F(Replacement, ANamedFileStandsInWhereTheFolderRefusesNamelessOnes) {
  // EOPNOTSUPP at each operation in turn: at the nameless open it makes the named way.
  bool namedSeen = false;
  for (long n = 1; n <= 40; ++n) {
    session_.WriteFile("source.t3d", "old\r\n");
    LineFile file;
    file.Bind(Line("source.t3d"));
    // Set after Bind, so operation n is counted from the open. Where n lies past the last
    // operation, nothing fails and the replacement is an ordinary one.
    hostfile::InjectFileFault(n, EOPNOTSUPP);
    file.OpenForReplacing(Use::kTolerant);
    const bool open = file.TakeResult() == 0;
    // Looked for while the file is open, as a successful commit gives it its final name. A
    // nameless file does not show in the folder at all.
    for (const auto& name : session_.Files()) namedSeen |= open && name.rfind(".qorvel-", 0) == 0;
    if (open) {
      file.WriteLine(Line("new"));
      file.CommitReplacement(Use::kTolerant);
      file.TakeResult();
    }
    file.Close(Use::kTolerant);
    file.TakeResult();
    // Ends this round's fault, which may still be pending when n was not reached.
    hostfile::InjectFileFault(0, 0);
    const std::string content = session_.ReadFile("source.t3d");
    // Either outcome is allowed, but it has to be whole: an empty or mixed file fails here.
    EXPECT_TRUE(content == "old\r\n" || content == "new\r\n") << n << ": " << content;
    EXPECT_EQ(session_.Files(), (std::vector<std::string>{"source.t3d"})) << n;
  }
  // Without this the loop could pass with no round having taken the named way.
  EXPECT_TRUE(namedSeen);
}

TEST_F(Replacement, TheReasonIsTheHostsText) {
  fs::create_directory("folder");
  LineFile file;
  file.Bind(Line("folder"));
  file.OpenForReplacing(Use::kTolerant);
  EXPECT_EQ(file.TakeResult(), 5);
  // The result is a bare number; the reason carries the text strerror gives, here for EISDIR and
  // further down for ENOENT.
  EXPECT_STREQ(file.FailureReason(), "Is a directory");
  file.Bind(Line("missing/source.t3d"));
  file.OpenForReplacing(Use::kTolerant);
  EXPECT_EQ(file.TakeResult(), 3);
  EXPECT_STREQ(file.FailureReason(), "No such file or directory");
}

}  // namespace
}  // namespace qorvel

namespace qorvel {
namespace {

/// True when a descriptor of this process's own may take `lock` on `name` at once: flock
/// locks of two open files conflict as another program's would.
bool CanLock(const std::string& name, int lock) {
  const int fd = ::open(name.c_str(), O_RDONLY);
  // LOCK_NB makes a conflict fail at once, where a plain flock would wait for the holder and hang
  // the test. Closing the descriptor drops the lock again, so the probe leaves no hold behind.
  const bool locked = fd != -1 && ::flock(fd, lock | LOCK_NB) == 0;
  if (fd != -1) ::close(fd);
  return locked;
}

// A shared reader (another script run's --list) stands in no replacement's way, as it reads
// on in the old file; an exclusive holder (the screen) still does. A file read shared and
// then replaced stays open to shared reads, and the screen's files stay exclusive.
TEST(SharedHolds, AReplacementPassesSharedReadersAndKeepsTheHoldItsFileHad) {
  Session session;
  session.WriteFile("target.t3d", kSource);
  for (const int readerLock : {LOCK_SH, LOCK_EX}) {
    SCOPED_TRACE(readerLock == LOCK_SH ? "a shared reader" : "an exclusive holder");
    // Its lock belongs to the inode opened here. After a commit the name leads to another inode,
    // so the reader, closed last, does not block the reading back of target.t3d.
    const int reader = ::open("target.t3d", O_RDONLY);
    ASSERT_EQ(::flock(reader, readerLock | LOCK_NB), 0);
    LineFile target;
    target.Bind(Line("target.t3d"));
    target.OpenForReplacing(Use::kTolerant);
    EXPECT_EQ(target.TakeResult(), readerLock == LOCK_SH ? result::kOk : result::kAccessDenied);
    // False in the exclusive round, where the open was refused and there is nothing to write or
    // commit.
    if (target.IsOpenForWriting()) {
      target.WriteLine("Begin PolyList");
      target.CommitReplacement(Use::kTolerant);
      EXPECT_EQ(target.TakeResult(), result::kOk);
      target.Close();
      EXPECT_EQ(session.ReadFile("target.t3d"), "Begin PolyList\r\n");
    }
    ::close(reader);
  }

  for (const bool shared : {true, false}) {
    SCOPED_TRACE(shared ? "read shared, as a script run reads" : "read as the screen reads");
    session.WriteFile("brush.t3d", kSource);
    LineFile source;
    source.Bind(Line("brush.t3d"));
    if (shared) {
      source.OpenForSharedReading();
    } else {
      source.OpenForReading();
    }
    // The file replaces what it has open itself, so its own hold must not count as another's, not
    // even the exclusive one.
    source.OpenForReplacing();
    source.WriteLine("Begin PolyList");
    source.CommitReplacement();
    // Probed before Close, while the hold carried over to the new file still exists. A shared hold
    // admits LOCK_SH and refuses LOCK_EX; an exclusive one refuses both.
    EXPECT_EQ(CanLock("brush.t3d", LOCK_SH), shared) << "another script run's --list";
    EXPECT_FALSE(CanLock("brush.t3d", LOCK_EX)) << "the screen's open";
    source.Close();
    EXPECT_EQ(session.ReadFile("brush.t3d"), "Begin PolyList\r\n");
  }
}

}  // namespace
}  // namespace qorvel
