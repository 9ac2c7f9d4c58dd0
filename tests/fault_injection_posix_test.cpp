// One whole workflow run again and again with one file operation failing each time: the
// first, the second, ... up to the last one the workflow makes, for each of five host
// errors. Whatever fails, the program must refuse and go on or end with the run-time
// error report, and the source must stay whole.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>

#include "brush_fixture.hpp"
#include "platform/fault_injection.hpp"

namespace qorvel {
namespace {

using testing::KeyScript;
using testing::Polygon;
using testing::PolyList;
using testing::Session;
using testing::SessionResult;
namespace entry = testing::entry;

const std::string kSource = PolyList(
    {Polygon("Wall", "1"), Polygon("Floor", "2"), Polygon("Wall", "3"), Polygon("Sky", "4")});

/// Opens, lists, splits, exchanges the first two textures, saves as, saves over the source,
/// closes, deletes the work files and exits. Names end with keypad Enter, which the key
/// loop ignores, so a prompt that a refusal left out cannot shift the later keys.
KeyScript Workflow() {
  KeyScript keys;
  keys.Command(entry::kOpenFile).Type("brush.t3d").KeypadEnter();
  keys.Command(entry::kList).Command(entry::kSplit);
  keys.Command(entry::kChangeOrder).PageDown().Enter();
  keys.Command(entry::kSaveAs).Type("copy.t3d").KeypadEnter();
  keys.Command(entry::kSave).Command(entry::kClose).Command(entry::kDelete);
  keys.Command(entry::kExit);
  return keys.Esc();
}

/// The exit codes a fatal failure may end with for each injected error: its result code
/// when met while reading and while writing.
const std::map<int, std::set<int>> kExitCodes = {
    {EIO, {5, 101}}, {ENOSPC, {101}}, {EACCES, {5}}, {ENOENT, {2, 3}}, {EOPNOTSUPP, {95}}};

const char* ErrorName(int error) {
  switch (error) {
    case EIO:
      return "EIO";
    case ENOSPC:
      return "ENOSPC";
    case EACCES:
      return "EACCES";
    case EOPNOTSUPP:
      return "EOPNOTSUPP";
    default:
      return "ENOENT";
  }
}

ino_t InodeOf(const std::string& name) {
  struct stat info;
  return ::stat(name.c_str(), &info) == 0 ? info.st_ino : 0;
}

/// Every file outside the working directory with its content, to prove nothing is written
/// there.
std::map<std::string, std::string> FilesOutsideWork(const Session& session) {
  std::map<std::string, std::string> files;
  for (const auto& item : std::filesystem::recursive_directory_iterator(session.directory())) {
    const auto relative = item.path().lexically_relative(session.directory());
    if (*relative.begin() == "work" || !item.is_regular_file()) continue;
    files[relative.string()] = session.ReadFile(item.path().string());
  }
  return files;
}

/// Empties the working directory and puts the source back.
void ResetWorkDirectory(Session& session) {
  for (const auto& name : session.Files()) std::filesystem::remove_all(name);
  session.WriteFile("brush.t3d", kSource);
}

struct Outcome {
  SessionResult result;
  std::string source;
  ino_t inodeBefore = 0;  ///< the source's file before the run and after it
  ino_t inodeAfter = 0;
  long operations = 0;  ///< file operations the run made
  std::vector<std::string> files;
};

Outcome RunWorkflow(Session& session, long faultAt, int error) {
  ResetWorkDirectory(session);
  Outcome outcome;
  outcome.inodeBefore = InodeOf("brush.t3d");
  hostfile::InjectFileFault(faultAt, error);
  outcome.result = session.Run(Workflow());
  // The program's state goes as main() drops it: whatever it still holds is released.
  session.Prepare();
  outcome.operations = hostfile::FileOperationCount();
  hostfile::InjectFileFault(0, 0);
  outcome.source = session.ReadFile("brush.t3d");
  outcome.inodeAfter = InodeOf("brush.t3d");
  outcome.files = session.Files();
  return outcome;
}

TEST(FaultInjection, EveryFailingFileOperationLeavesTheSourceWhole) {
  Session session;
  const auto outside = FilesOutsideWork(session);

  const Outcome clean = RunWorkflow(session, 0, 0);
  const long operations = clean.operations;
  ASSERT_TRUE(clean.result.ended);
  ASSERT_EQ(clean.result.exitCode, 0) << clean.result.afterword;
  const std::string recomposed = clean.source;
  ASSERT_NE(recomposed, kSource) << "the workflow must rewrite the source";
  ASSERT_EQ(clean.files, (std::vector<std::string>{"brush.t3d", "copy.t3d"}));
  ASSERT_GT(operations, 20);

  long points = 0;
  for (const auto& [error, codes] : kExitCodes) {
    for (long n = 1; n <= operations; ++n) {
      const Outcome run = RunWorkflow(session, n, error);
      ++points;
      const std::string where = std::string(ErrorName(error)) + " at operation " +
                                std::to_string(n) + " of " + std::to_string(operations);
      const SessionResult& result = run.result;
      ASSERT_TRUE(result.ended && !result.scriptRanOut) << where << ": the program did not end";
      if (result.exitCode != 0) {
        EXPECT_TRUE(codes.count(result.exitCode)) << where << ": exit code " << result.exitCode;
        const std::string head = "Runtime error " + std::to_string(result.exitCode) + " at $";
        EXPECT_EQ(result.afterword.rfind(head, 0), 0u) << where << ": " << result.afterword;
      } else {
        EXPECT_TRUE(result.afterword.empty()) << where;
      }
      EXPECT_TRUE(run.source == kSource || run.source == recomposed)
          << where << ": the source is neither the old nor the recomposed list ("
          << run.source.size() << " bytes)";
      // A disk that is full or failing never gets the source rewritten in place: the new
      // list only ever arrives by replacing the file.
      if (run.source == recomposed && (error == EIO || error == ENOSPC)) {
        EXPECT_NE(run.inodeAfter, run.inodeBefore)
            << where << ": the source was rewritten in place";
      }
      for (const auto& name : run.files) {
        EXPECT_EQ(name.find(".qorvel-"), std::string::npos) << where << ": " << name << " left";
      }
      EXPECT_EQ(FilesOutsideWork(session), outside) << where << ": written outside";
      if (::testing::Test::HasFailure()) return;
    }
  }
  std::cout << "fault points covered: " << points << " (" << operations
            << " file operations x 5 errors)\n";
  ::testing::Test::RecordProperty("fault_points", static_cast<int>(points));
}

}  // namespace
}  // namespace qorvel
