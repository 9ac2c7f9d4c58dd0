#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "brush_fixture.hpp"
#include "platform/fault_injection.hpp"

namespace qorvel {
namespace {

using testing::CrLf;
using testing::KeyScript;
using testing::Polygon;
using testing::PolyList;
using testing::ReleaseFiles;
using testing::Session;
namespace entry = testing::entry;
namespace fs = std::filesystem;

const std::string kA1 = Polygon("A", "1");
const std::string kB2 = Polygon("B", "2");
const std::string kA3 = Polygon("A", "3");
const std::string kSource = CrLf({"begin polylist"}) + kA1 + kB2 + kA3 + CrLf({"end polylist"});
const std::string kRecomposed = PolyList({kA1 + kA3, kB2});

TEST(SaveOverSource, KeepsPermissionsAndWritesThroughASymbolicLink) {
  Session session;
  fs::create_directory("real");
  session.WriteFile("real/brush.t3d", kSource);
  const auto permissions = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions("real/brush.t3d", permissions);
  fs::create_symlink("real/brush.t3d", "brush.t3d");
  session.Run(KeyScript()
                  .Open("brush.t3d")
                  .Command(entry::kList)
                  .Command(entry::kSplit)
                  .Command(entry::kSave)
                  .Command(entry::kClose));

  EXPECT_TRUE(fs::is_symlink("brush.t3d"));
  EXPECT_EQ(session.ReadFile("real/brush.t3d"), kRecomposed);
  EXPECT_EQ(fs::status("real/brush.t3d").permissions(), permissions);
  EXPECT_EQ(session.Files(), (std::vector<std::string>{"A.tex", "B.tex", "brush.t3d", "real"}));
}

/// Caps the size of any file this process writes, as a full disk would, for its lifetime.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previousHandler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previousHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  sighandler_t previousHandler_ = nullptr;
};

TEST(SaveOverSource, AWriteFailureMidCopyLeavesTheSourceIntact) {
  Session session;
  // Work files of an earlier split, far larger than the writes the limit lets through.
  std::string big;
  while (big.size() < 1'000'000) big += kA1;
  const std::string source = CrLf({"begin polylist"}) + big + kB2 + CrLf({"end polylist"});
  session.WriteFile("brush.t3d", source);
  session.WriteFile("A.tex", big);
  session.WriteFile("B.tex", kB2);
  testing::SessionResult result;
  {
    FileSizeLimit limit(300'000);
    result = session.Run(KeyScript().Open("brush.t3d").Command(entry::kList).Command(entry::kSave));
  }
  EXPECT_TRUE(result.ended);
  EXPECT_NE(result.exitCode, 0);
  EXPECT_NE(result.afterword.find("Runtime error "), std::string::npos);
  ReleaseFiles(session);
  EXPECT_EQ(session.ReadFile("brush.t3d"), source);
  EXPECT_EQ(session.Files(), (std::vector<std::string>{"A.tex", "B.tex", "brush.t3d"}))
      << "the temporary file is gone";
}

/// The file operations a Save as makes in one run, from start-up, after the commands of
/// `before`, and what it writes to out.t3d. Both runs start from `files`.
long OperationsOfSaveAs(Session& session, KeyScript (*before)(),
                        const std::vector<std::pair<std::string, std::string>>& files) {
  const auto runFromFiles = [&](const KeyScript& keys) {
    for (const auto& name : session.Files()) fs::remove(name);
    for (const auto& [name, bytes] : files) session.WriteFile(name, bytes);
    hostfile::InjectFileFault(0, 0);
    session.Run(keys);
    const long operations = hostfile::FileOperationCount();
    ReleaseFiles(session);
    return operations;
  };
  const long beforeSave = runFromFiles(before());
  const long all = runFromFiles(before().Command(entry::kSaveAs).Type("out.t3d").Enter());
  EXPECT_EQ(session.ReadFile("out.t3d"), kRecomposed);
  return all - beforeSave;
}

KeyScript OpenAndList() { return KeyScript().Open("brush.t3d").Command(entry::kList); }
KeyScript OpenListAndSplit() { return OpenAndList().Command(entry::kSplit); }
KeyScript OpenListSplitAndSave() { return OpenListAndSplit().Command(entry::kSave); }

// In the run that split the source, with the source and the work files as the Split left
// them, a save reads the work files alone; so after a Save over the source, which holds the
// same polygons since. A new start reads the source too, to check the work files.
TEST(Recompose, OnlyASaveOutsideTheRunThatSplitTheSourceReadsIt) {
  Session session;
  const std::vector<std::pair<std::string, std::string>> source = {{"brush.t3d", kSource}};
  const long afterSplit = OperationsOfSaveAs(session, OpenListAndSplit, source);
  const long afterSave = OperationsOfSaveAs(session, OpenListSplitAndSave, source);
  const long newStart = OperationsOfSaveAs(
      session, OpenAndList, {{"brush.t3d", kSource}, {"A.tex", kA1 + kA3}, {"B.tex", kB2}});
  EXPECT_EQ(afterSave, afterSplit);
  EXPECT_GT(newStart, afterSplit + 2) << "the check opens and reads the source";
}

}  // namespace
}  // namespace qorvel
