// What a replaced brush keeps of the old file: its owner and group where this user may give
// them (else a note on standard error), its extended attributes, its ACL and the inode flags
// a new file can take, through --regroup, --output and the screen's Save and Save as.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "brush_fixture.hpp"
#include "platform/fault_injection.hpp"
#include "support/access_acl_posix.hpp"
#include "support/script_run.hpp"

namespace qorvel {
namespace {

using testing::KeyScript;
using testing::Polygon;
using testing::PolyList;
using testing::Session;
namespace entry = testing::entry;

const std::string kA1 = Polygon("A", "1");
const std::string kB2 = Polygon("B", "2");
const std::string kSource = PolyList({kA1, kB2});
const std::string kRegrouped = PolyList({kB2, kA1});

/// A user and group that no database names: they show as numbers.
constexpr uid_t kStranger = 4242420;

/// The access ACL these tests set: user rw-, user 4242 r--, group rw-, mask rw-, other rw-.
std::string AccessAcl() { return testing::AccessAcl(6, 6, 6); }

using testing::Attribute;

bool SetAttribute(const std::string& path, const char* name, const std::string& value) {
  return ::setxattr(path.c_str(), name, value.data(), value.size(), 0) == 0;
}

/// The inode flags of `path`; -1 where the file system has none.
int InodeFlags(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  int flags = 0;
  const bool known = fd != -1 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (fd != -1) ::close(fd);
  return known ? flags : -1;
}

/// Sets (or clears) `flags` on `path`, as chattr does; false where the file system refuses.
bool ChangeInodeFlags(const std::string& path, int flags, bool set) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  int current = 0;
  bool done = fd != -1 && ::ioctl(fd, FS_IOC_GETFLAGS, &current) == 0;
  current = set ? current | flags : current & ~flags;
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &current) == 0;
  if (fd != -1) ::close(fd);
  return done;
}

/// The unprivileged user and group the tests run as.
struct Nobody {
  uid_t uid = 0;
  gid_t gid = 0;
  bool found = false;
};

Nobody FindNobody() {
  const struct passwd* user = ::getpwnam("nobody");
  const struct group* group = ::getgrnam("nogroup");
  if (user == nullptr || group == nullptr) return {};
  return {user->pw_uid, group->gr_gid, true};
}

struct Reply {
  int exitCode = -1;
  std::string standardError;
};

/// `--regroup=B [--output=OUT] brush.t3d` in a child process that runs as `nobody`, with no
/// supplementary groups: a user who may replace the file but not give it away.
Reply RegroupAsNobody(const Nobody& nobody, const std::string& output) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeEnds[0]);
    std::string text = "setuid failed";
    if (::setgroups(0, nullptr) == 0 && ::setresgid(nobody.gid, nobody.gid, nobody.gid) == 0 &&
        ::setresuid(nobody.uid, nobody.uid, nobody.uid) == 0) {
      const CommandReply reply = testing::Regroup("brush.t3d", "B", output);
      text = std::to_string(reply.exitCode) + "\n" + reply.standardError;
    }
    [[maybe_unused]] const ssize_t put = ::write(pipeEnds[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(pipeEnds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<size_t>(got));
  }
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  const std::size_t newline = text.find('\n');
  if (newline == std::string::npos) return {-1, text};
  return {std::stoi(text.substr(0, newline)), text.substr(newline + 1)};
}

Reply RegroupAs(bool asNobody, const Nobody& nobody, const std::string& output) {
  if (asNobody) return RegroupAsNobody(nobody, output);
  const CommandReply reply = testing::Regroup("brush.t3d", "B", output);
  return {reply.exitCode, reply.standardError};
}

TEST(MetadataPosix, ARegroupKeepsWhatItMayAndSaysWhatItCannot) {
  const Nobody nobody = FindNobody();
  if (!nobody.found) GTEST_SKIP() << "no user nobody or group nogroup here";
  if (::getuid() != 0) GTEST_SKIP() << "needs root to hand files to other users";
  if (::getpwuid(kStranger) != nullptr || ::getgrgid(kStranger) != nullptr) {
    GTEST_SKIP() << kStranger << " has a name here";
  }
  struct Case {
    const char* label;
    bool asNobody;
    const char* output;  ///< the target when not FILE itself (an existing file), else ""
    uid_t owner;         ///< of the target before the run; 0 stands for nobody
    gid_t group;
    int flags;                ///< inode flags set on the target
    bool securityAttribute;   ///< security.qorvel on the target: only root may set it
    int flagsAfter;           ///< of `flags`, those the new file has
    const char* errorOutput;  ///< "FILE" in it stands for the target's name
    int exitCode;
  };
  const char* const kOwnerLost =
      "qorvel: FILE: now owned by nobody, not 4242420\n"
      "qorvel: FILE: now in group nogroup, not 4242420\n";
  const Case cases[] = {
      {"root keeps everything", false, "", kStranger, kStranger, FS_NODUMP_FL | FS_NOATIME_FL, true,
       FS_NODUMP_FL | FS_NOATIME_FL, "", 0},
      {"root keeps everything, OUT", false, "out.t3d", kStranger, kStranger, FS_NODUMP_FL, true,
       FS_NODUMP_FL, "", 0},
      {"nobody: owner and group said, the rest kept", true, "", kStranger, kStranger,
       FS_NODUMP_FL | FS_NOATIME_FL, false, FS_NODUMP_FL | FS_NOATIME_FL, kOwnerLost, 0},
      {"nobody: OUT's owner and group said", true, "out.t3d", kStranger, kStranger, FS_NODUMP_FL,
       false, FS_NODUMP_FL, kOwnerLost, 0},
      {"nobody: its own file in another group", true, "", 0, kStranger, 0, false, 0,
       "qorvel: FILE: now in group nogroup, not 4242420\n", 0},
      {"nobody: an attribute only root may set", true, "", kStranger, kStranger, 0, true, 0,
       "qorvel: FILE: now owned by nobody, not 4242420\n"
       "qorvel: FILE: now in group nogroup, not 4242420\n"
       "qorvel: FILE: now without extended attributes security.qorvel\n",
       0},
      {"nobody: a flag only root may set costs only itself", true, "", kStranger, kStranger,
       FS_NODUMP_FL | FS_JOURNAL_DATA_FL, false, FS_NODUMP_FL,
       "qorvel: FILE: now owned by nobody, not 4242420\n"
       "qorvel: FILE: now in group nogroup, not 4242420\n"
       "qorvel: FILE: now without the inode flags lsattr shows as j\n",
       0},
      {"immutable: refused", false, "", kStranger, kStranger, FS_IMMUTABLE_FL, false,
       FS_IMMUTABLE_FL, "qorvel: FILE: cannot replace it, it is unchanged (File is immutable)\n",
       1},
      {"append-only OUT: refused", false, "out.t3d", kStranger, kStranger, FS_APPEND_FL, false,
       FS_APPEND_FL, "qorvel: FILE: cannot create (File is append-only)\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Session session;
    const uid_t ownerAsShown = c.owner == 0 ? nobody.uid : c.owner;
    const std::string target = *c.output != '\0' ? c.output : "brush.t3d";
    ASSERT_EQ(::chown(".", nobody.uid, nobody.gid), 0);
    session.WriteFile("brush.t3d", kSource);
    if (target != "brush.t3d") session.WriteFile(target, "old\r\n");
    ASSERT_EQ(::chown(target.c_str(), ownerAsShown, c.group), 0);
    ASSERT_EQ(::chmod("brush.t3d", 0666), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
    if (!SetAttribute(target, "user.origin", "editor") ||
        !SetAttribute(target, "system.posix_acl_access", AccessAcl())) {
      GTEST_SKIP() << "no extended attributes or ACLs here";
    }
    // What only some file systems take costs only its own case.
    if ((c.securityAttribute && !SetAttribute(target, "security.qorvel", "label")) ||
        (c.flags != 0 && !ChangeInodeFlags(target, c.flags, true))) {
      std::fprintf(stderr, "skipped \"%s\": the file system refuses its set-up\n", c.label);
      continue;
    }
    const std::string acl = Attribute(target, "system.posix_acl_access");
    const std::string before = session.ReadFile(target);

    const Reply reply = RegroupAs(c.asNobody, nobody, c.output);
    const int flagsAfter = InodeFlags(target);
    ChangeInodeFlags(target, FS_IMMUTABLE_FL | FS_APPEND_FL, false);

    std::string expected = c.errorOutput;
    for (std::size_t at; (at = expected.find("FILE")) != std::string::npos;) {
      expected.replace(at, 4, target);
    }
    EXPECT_EQ(reply.standardError, expected);
    EXPECT_EQ(reply.exitCode, c.exitCode);
    EXPECT_EQ(session.ReadFile(target), c.exitCode == 0 ? kRegrouped : before);
    struct stat info;
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    const bool replaced = c.exitCode == 0;
    EXPECT_EQ(info.st_uid, replaced && c.asNobody ? nobody.uid : ownerAsShown);
    EXPECT_EQ(info.st_gid, replaced && c.asNobody ? nobody.gid : c.group);
    EXPECT_EQ(Attribute(target, "user.origin"), "editor");
    EXPECT_EQ(Attribute(target, "system.posix_acl_access"), acl);
    if (c.securityAttribute) {
      EXPECT_EQ(Attribute(target, "security.qorvel"), c.asNobody ? "(none)" : "label");
    }
    EXPECT_EQ(flagsAfter & c.flags, c.flagsAfter);
  }
}

// Each file operation of a root run made to fail in turn: a run that succeeds says exactly
// what the brush lacks of its owner, ACL, attributes and flags, never more and never less;
// one that fails leaves the brush whole. The owner, ACL and attribute notes each turn up.
// What refuses FILE is named: FILE itself, which a user who may make files beside it may not
// write, or its folder, which takes no new file from that user.
TEST(MetadataPosix, ARefusedFileSaysWhetherTheFileOrItsFolderStoodInTheWay) {
  const Nobody nobody = FindNobody();
  if (!nobody.found) GTEST_SKIP() << "no user nobody or group nogroup here";
  struct Case {
    const char* what;
    mode_t folderMode;
    mode_t fileMode;
    std::string line;
  };
  const Case cases[] = {
      {"a read-only FILE in a writable folder", 0755, 0444,
       "qorvel: brush.t3d: cannot replace it, it is unchanged (Permission denied)\n"},
      {"a writable FILE in a read-only folder", 0555, 0644,
       "qorvel: brush.t3d: cannot store beside it, it is unchanged (Permission denied)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session session;
    session.WriteFile("brush.t3d", kSource);
    ASSERT_EQ(::chown(".", nobody.uid, nobody.gid), 0);
    ASSERT_EQ(::chown("brush.t3d", nobody.uid, nobody.gid), 0);
    ASSERT_EQ(::chmod("brush.t3d", c.fileMode), 0);
    ASSERT_EQ(::chmod(".", c.folderMode), 0);
    const Reply reply = RegroupAsNobody(nobody, "");
    ::chmod(".", 0755);
    EXPECT_EQ(reply.exitCode, 1);
    EXPECT_EQ(reply.standardError, c.line);
    EXPECT_EQ(session.ReadFile("brush.t3d"), kSource);
  }
}

TEST(MetadataPosix, WhatAFailedHostCallCostsIsSaidTruly) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to hand files to other users";
  Session session;
  // A new file each time, so that its attributes are listed in the same order.
  const auto prepare = [&session] {
    ::unlink("brush.t3d");
    session.WriteFile("brush.t3d", kSource);
    return ::chown("brush.t3d", kStranger, kStranger) == 0 &&
           SetAttribute("brush.t3d", "user.origin", "editor") &&
           SetAttribute("brush.t3d", "system.posix_acl_access", AccessAcl()) &&
           ChangeInodeFlags("brush.t3d", FS_NODUMP_FL, true);
  };
  if (!prepare()) GTEST_SKIP() << "no extended attributes, ACLs or inode flags here";
  const std::string acl = Attribute("brush.t3d", "system.posix_acl_access");
  hostfile::InjectFileFault(0, 0);
  ASSERT_EQ(testing::Regroup("brush.t3d", "B").standardError, "");
  const long operations = hostfile::FileOperationCount();

  const std::string owner = "qorvel: brush.t3d: now owned by root, not 4242420\n";
  const std::string accessAcl = "qorvel: brush.t3d: now without its access ACL\n";
  const std::string attribute = "qorvel: brush.t3d: now without extended attributes user.origin\n";
  const std::string flag = "qorvel: brush.t3d: now without the inode flags lsattr shows as d\n";
  std::set<std::string> notesSeen;
  for (long failing = 1; failing <= operations; ++failing) {
    SCOPED_TRACE("failing operation " + std::to_string(failing));
    ASSERT_TRUE(prepare());
    hostfile::InjectFileFault(failing, EPERM);
    const CommandReply reply = testing::Regroup("brush.t3d", "B");
    hostfile::InjectFileFault(0, 0);
    const std::string written = session.ReadFile("brush.t3d");
    if (reply.exitCode != 0) {
      // A failure after the rename leaves the brush regrouped.
      EXPECT_TRUE(written == kSource || written == kRegrouped) << written;
      continue;
    }
    EXPECT_EQ(written, kRegrouped);
    const std::string& notes = reply.standardError;
    notesSeen.insert(notes);
    struct stat info;
    ASSERT_EQ(::stat("brush.t3d", &info), 0);
    EXPECT_EQ(notes.find(owner) != std::string::npos, info.st_uid != kStranger) << notes;
    EXPECT_EQ(notes.find(accessAcl) != std::string::npos,
              Attribute("brush.t3d", "system.posix_acl_access") != acl)
        << notes;
    EXPECT_EQ(notes.find(attribute) != std::string::npos,
              Attribute("brush.t3d", "user.origin") != "editor")
        << notes;
    EXPECT_EQ(notes.find(flag) != std::string::npos, (InodeFlags("brush.t3d") & FS_NODUMP_FL) == 0)
        << notes;
  }
  // A single failure costs no flag: the flags refused together are set one by one.
  for (const std::string& note : {owner, accessAcl, attribute}) {
    EXPECT_EQ(notesSeen.count(note), 1u) << "never said alone: " << note;
  }
}

// The screen's Save and Save as go through the same replacement: the flags stay, and its
// texts are those of any save.
/// Opens brush.t3d on the screen, lists it, saves it (over itself, or as `saveAs` where one
/// is given) with the work files already there, and closes it.
void SaveOnTheScreen(Session& session, const std::string& saveAs) {
  KeyScript keys = KeyScript().Open("brush.t3d").Command(entry::kList);
  if (!saveAs.empty()) {
    keys.Command(entry::kSaveAs).Type(saveAs).Enter();
  } else {
    keys.Command(entry::kSave);
  }
  const auto result = session.Run(keys.Command(entry::kClose));
  EXPECT_FALSE(result.ended) << result.afterword;
  testing::ReleaseFiles(session);
}

TEST(MetadataPosix, TheScreensSaveKeepsTheInodeFlags) {
  struct Case {
    const char* label;
    bool saveAs;
  };
  for (const Case& c : {Case{"Save", false}, Case{"Save as onto an existing file", true}}) {
    SCOPED_TRACE(c.label);
    Session session;
    session.WriteFile("brush.t3d", kSource);
    session.WriteFile("A.tex", kA1);
    session.WriteFile("B.tex", kB2);
    session.WriteFile("out.t3d", "old\r\n");
    const std::string target = c.saveAs ? "out.t3d" : "brush.t3d";
    const int flags = FS_NODUMP_FL | FS_NOATIME_FL;
    if (!ChangeInodeFlags(target, flags, true)) GTEST_SKIP() << "no inode flags here";
    struct stat info;
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    const ino_t inode = info.st_ino;
    SaveOnTheScreen(session, c.saveAs ? "out.t3d" : "");
    EXPECT_EQ(session.ReadFile(target), PolyList({kA1, kB2}));
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_NE(info.st_ino, inode) << "replaced, not rewritten in place";
    EXPECT_EQ(InodeFlags(target) & flags, flags);
  }
}

// A folder's default ACL is what a new file in it gets. A replaced file keeps exactly the
// rights it had instead, on every path that replaces one: its own access ACL, or none and its
// permission bits. A target that did not exist gets what the folder gives.
TEST(MetadataPosix, AReplacedFileKeepsExactlyItsRightsInAFolderWithADefaultAcl) {
  enum class Path { kRegroup, kRegroupOutput, kSave, kSaveAs };
  enum class Old { kNoAcl, kOwnAcl, kAbsent };
  struct Case {
    const char* label;
    Path path;
    Old old;
  };
  const Case cases[] = {
      {"--regroup in place, no ACL", Path::kRegroup, Old::kNoAcl},
      {"--regroup in place, its own ACL", Path::kRegroup, Old::kOwnAcl},
      {"--output onto a file, no ACL", Path::kRegroupOutput, Old::kNoAcl},
      {"--output onto a file, its own ACL", Path::kRegroupOutput, Old::kOwnAcl},
      {"--output, a new file", Path::kRegroupOutput, Old::kAbsent},
      {"Save, no ACL", Path::kSave, Old::kNoAcl},
      {"Save, its own ACL", Path::kSave, Old::kOwnAcl},
      {"Save as onto a file, no ACL", Path::kSaveAs, Old::kNoAcl},
      {"Save as onto a file, its own ACL", Path::kSaveAs, Old::kOwnAcl},
      {"Save as, a new file", Path::kSaveAs, Old::kAbsent},
  };
  // As `setfacl -d -m u:4242:rw,m::rw` leaves a folder of mode 755.
  const std::string folderDefault = testing::Acl(7, 6, 5, 6, 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Session session;
    const bool inPlace = c.path == Path::kRegroup || c.path == Path::kSave;
    const std::string target = inPlace ? "brush.t3d" : "out.t3d";
    session.WriteFile("brush.t3d", kSource);
    session.WriteFile("A.tex", kA1);
    session.WriteFile("B.tex", kB2);
    if (c.old != Old::kAbsent) session.WriteFile(target, inPlace ? kSource : "old\r\n");
    if (c.old == Old::kNoAcl) {
      ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    }
    if ((c.old == Old::kOwnAcl &&
         !SetAttribute(target, "system.posix_acl_access", testing::AccessAcl(4, 4, 0))) ||
        !SetAttribute(".", "system.posix_acl_default", folderDefault)) {
      GTEST_SKIP() << "no ACLs here";
    }
    const std::string aclBefore = Attribute(target, "system.posix_acl_access");
    struct stat info;
    const mode_t modeBefore = ::stat(target.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;

    if (c.path == Path::kRegroup || c.path == Path::kRegroupOutput) {
      const CommandReply reply =
          testing::Regroup("brush.t3d", "B", c.path == Path::kRegroup ? "" : target);
      EXPECT_EQ(reply.exitCode, 0) << reply.standardError;
      EXPECT_EQ(reply.standardError, "");
      EXPECT_EQ(session.ReadFile(target), kRegrouped);
    } else {
      SaveOnTheScreen(session, c.path == Path::kSaveAs ? target : "");
      EXPECT_EQ(session.ReadFile(target), PolyList({kA1, kB2}));
    }

    const std::string aclAfter = Attribute(target, "system.posix_acl_access");
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    if (c.old == Old::kAbsent) {
      EXPECT_NE(aclAfter, "(none)") << "a new file gets the folder's default ACL";
    } else {
      EXPECT_EQ(aclAfter, aclBefore);
      EXPECT_EQ(info.st_mode & 07777, modeBefore);
    }
  }
}

// Each file operation of a regroup in a folder with a default ACL made to fail in turn: no
// run leaves the brush with rights it did not have. One that cannot take the folder's
// entries away again leaves the brush as it was.
TEST(MetadataPosix, NoFailedHostCallLeavesTheFoldersAclOnAReplacedFile) {
  Session session;
  const auto prepare = [&session] {
    session.WriteFile("brush.t3d", kSource);
    return ::chmod("brush.t3d", 0640) == 0;
  };
  ASSERT_TRUE(prepare());
  if (!SetAttribute(".", "system.posix_acl_default", testing::Acl(7, 6, 5, 6, 5))) {
    GTEST_SKIP() << "no ACLs here";
  }
  hostfile::InjectFileFault(0, 0);
  ASSERT_EQ(testing::Regroup("brush.t3d", "B").exitCode, 0);
  const long operations = hostfile::FileOperationCount();
  int refused = 0;
  for (long failing = 1; failing <= operations; ++failing) {
    SCOPED_TRACE("failing operation " + std::to_string(failing));
    ASSERT_TRUE(prepare());
    hostfile::InjectFileFault(failing, EIO);
    const CommandReply reply = testing::Regroup("brush.t3d", "B");
    hostfile::InjectFileFault(0, 0);
    const std::string written = session.ReadFile("brush.t3d");
    if (reply.exitCode != 0) ++refused;
    EXPECT_TRUE(written == kSource || written == kRegrouped) << written;
    EXPECT_EQ(Attribute("brush.t3d", "system.posix_acl_access"), "(none)");
    struct stat info;
    ASSERT_EQ(::stat("brush.t3d", &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(session.Files(), std::vector<std::string>{"brush.t3d"});
  }
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace qorvel
