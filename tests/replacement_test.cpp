// Replacing a file: the new text beside it until the commit puts it in its place.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/line_file.hpp"
#include "platform/runtime_error.hpp"
#include "support/line_file_fixture.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace qorvel {
namespace {

namespace fs = std::filesystem;
using ReplacementTest = testing::LineFileFixture;

TEST_F(ReplacementTest, ReplacementKeepsTheOldFileUntilCommit) {
  const fs::path source = Create("source.t3d", "old\r\n");
  LineFile file;
  file.Bind(NameOf("source.t3d"));
  file.OpenForReplacing();
  file.WriteLine(Line("new"));
  // Read while the replacement is still open: the written line has gone elsewhere, and the old
  // text stays visible under its name.
  EXPECT_EQ(Content(source), "old\r\n");
  // The new file is nameless where the host allows it, else under a short name of its own.
  for (const auto& entry : Entries()) {
    // A result of 1 means exactly one character stands before "qorvel-" in the temporary name.
    EXPECT_TRUE(entry == "source.t3d" || entry.find("qorvel-") == 1) << entry;
  }

  file.CommitReplacement();
  EXPECT_EQ(Entries(), (std::vector<std::string>{"source.t3d"}));

  // Still open for writing on the source, and still exclusive.
  EXPECT_TRUE(file.IsOpenForWriting());
  // A second handle finds the source still held. The tolerant open reports this through TakeResult
  // rather than by ending the program.
  LineFile other;
  other.Bind(NameOf("source.t3d"));
  other.OpenForReading(Use::kTolerant);
  EXPECT_EQ(other.TakeResult(), 5);
  // After the commit, writes go on into the file now in place, so this line follows "new" without
  // another commit.
  file.WriteLine(Line("more"));
  file.Close();
  EXPECT_EQ(Content(source), "new\r\nmore\r\n");
}

// Each block leaves an open replacement by a different way without committing: closing it, binding
// another name, destruction, and a failing operation.
TEST_F(ReplacementTest, AnUncommittedReplacementLeavesNothingBehind) {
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
    // Reading from a file opened for replacing is a runtime error, which surfaces here as
    // ProgramEnd.
    EXPECT_THROW(failed.ReadLine(line), ProgramEnd);
    // Checked while the object is still alive, so the removal is the work of the failure itself
    // and not of the destructor.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"source.t3d"}))
        << "removed before the program ends";
  }
  EXPECT_EQ(Content(source), "old\r\n");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"source.t3d"}));
}

TEST_F(ReplacementTest, ReplacementCreatesAMissingFile) {
  LineFile file;
  file.Bind(NameOf("new.t3d"));
  file.OpenForReplacing();
  file.WriteLine(Line("fresh"));
  file.CommitReplacement();
  file.Close();
  EXPECT_EQ(Content(PathOf("new.t3d")), "fresh\r\n");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"new.t3d"}));
}
// The stretches a synced replacement hands the host as it is written: each once at least a
// whole stretch has gathered, none behind another, none for a file whose commit does not sync.
TEST(Writeback, AsksForEachStretchOnceItIsWhole) {
  constexpr size_t kStretch = Writeback::kStretch;
  struct Step {
    size_t written;
    size_t offset, bytes;  // none due: both 0
  };
  // One Writeback runs through all the steps, so the amounts add up. After step 2 one stretch has
  // been handed over; steps 3 and 4 gather 1.5 more, due from offset 1; step 5 then starts at 2.5
  // and brings 3.
  const Step steps[] = {
      {kStretch - 1, 0, 0},
      {1, 0, kStretch},
      {kStretch / 2, 0, 0},
      {kStretch, kStretch, kStretch + kStretch / 2},
      {3 * kStretch, 5 * kStretch / 2, 3 * kStretch},
  };
  Writeback writeback;
  writeback.Start(true);
  for (const Step& step : steps) {
    const Writeback::Range due = writeback.Note(step.written);
    EXPECT_EQ(due.bytes, step.bytes) << step.written;
    EXPECT_EQ(due.offset, step.offset) << step.written;
  }
  // The steps above ended at 5.5 stretches; starting again must drop that position.
  writeback.Start(true);
  EXPECT_EQ(writeback.Note(kStretch).offset, 0u) << "a new file counts from its start";
  writeback.Start(false);
  EXPECT_EQ(writeback.Note(10 * kStretch).bytes, 0u) << "an unsynced file asks for nothing";
}

#ifndef _WIN32

// Returns the permission bits with set-id and sticky bits. On failure the result has all bits set,
// which no masked mode can equal, so a missing file fails the comparison.
unsigned ModeOf(const fs::path& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : ~0u;
}

TEST_F(ReplacementTest, ReplacementKeepsPermissionsOrGivesThoseOfANewFile) {
  const fs::path source = Create("source.t3d", "old\r\n");
  ASSERT_EQ(chmod(source.c_str(), 0640), 0);
  // The mask can only be read by setting it, so it is put back at once, before any file is
  // created.
  const mode_t mask = umask(0);
  umask(mask);
  for (const char* name : {"source.t3d", "new.t3d"}) {
    LineFile file;
    file.Bind(NameOf(name));
    file.OpenForReplacing();
    file.WriteLine(Line("new"));
    file.CommitReplacement();
    // Read before Close, so the commit alone must have brought the text into place.
    EXPECT_EQ(Content(PathOf(name)), "new\r\n") << "in place once committed";
    file.Close();
  }
  EXPECT_EQ(ModeOf(source), 0640u);
  // A file with no predecessor gets what the mask leaves of 0666: with a mask of 022 that is 0644.
  EXPECT_EQ(ModeOf(PathOf("new.t3d")), 0666u & ~mask);
}

TEST_F(ReplacementTest, ReplacementWritesThroughASymlink) {
  fs::create_directory(PathOf("real"));
  const fs::path target = Create("real/target.t3d", "old\r\n");
  // The link's relative target is resolved from the directory holding the link, so it leads to the
  // file just created.
  fs::create_symlink("real/target.t3d", PathOf("link.t3d"));
  LineFile file;
  file.Bind(NameOf("link.t3d"));
  file.OpenForReplacing();
  file.WriteLine(Line("new"));
  file.CommitReplacement();
  file.Close();
  // Replacing the link's own name would have left a regular file here and the old text in the
  // target.
  EXPECT_TRUE(fs::is_symlink(PathOf("link.t3d")));
  EXPECT_EQ(Content(target), "new\r\n");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"link.t3d", "real"}));
}

#endif  // _WIN32

}  // namespace
}  // namespace qorvel
