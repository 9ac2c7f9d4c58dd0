// Whole runs made again and again with one file operation failing each time: the first,
// the second, ... up to the last one the run makes, for each of the host's own errors. A
// session (Open, List, Split, Change order, Save as, Save, Close, Delete) must refuse and go
// on or end with the run-time error report; `--regroup`, in place and with `--output`,
// must succeed or end with one line and exit 1. Either way every file the run writes is
// old or completely new, and nothing of the run is left behind.

#include "platform/fault_injection.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "brush_fixture.hpp"
#include "platform/host_name.hpp"
#include "script/script_commands.hpp"
#include "support/host_faults.hpp"
#include "support/script_run.hpp"

namespace qorvel {
namespace {

using testing::HostError;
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

std::string Where(const HostError& error, long n, long operations) {
  return std::string(error.name) + " at operation " + std::to_string(n) + " of " +
         std::to_string(operations);
}

/// The host's temporary files and private work folders are named so.
bool IsLeftOver(const std::string& name) { return name.find("qorvel-") != std::string::npos; }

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
  std::string identityBefore;  ///< the source's file before the run and after it
  std::string identityAfter;
  long operations = 0;  ///< file operations the run made
  std::vector<std::string> files;
};

Outcome RunWorkflow(Session& session, long faultAt, int error) {
  ResetWorkDirectory(session);
  Outcome outcome;
  outcome.identityBefore = testing::FileIdentity("brush.t3d");
  hostfile::InjectFileFault(faultAt, error);
  outcome.result = session.Run(Workflow());
  // The program's state goes as main() drops it: whatever it still holds is released.
  session.Prepare();
  outcome.operations = hostfile::FileOperationCount();
  hostfile::InjectFileFault(0, 0);
  outcome.source = session.ReadFile("brush.t3d");
  outcome.identityAfter = testing::FileIdentity("brush.t3d");
  outcome.files = session.Files();
  return outcome;
}

/// True when the run ended with the run-time error report of one of `error`'s codes.
bool EndedWithRuntimeErrorOf(const SessionResult& result, const HostError& error) {
  return std::any_of(error.resultCodes.begin(), error.resultCodes.end(), [&](int code) {
    const std::string head = "Runtime error " + std::to_string(code) + " at $";
    return result.exitCode == code % 256 && result.afterword.rfind(head, 0) == 0;
  });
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
  for (const HostError& error : testing::InjectedHostErrors()) {
    for (long n = 1; n <= operations; ++n) {
      const Outcome run = RunWorkflow(session, n, error.error);
      ++points;
      const std::string where = Where(error, n, operations);
      const SessionResult& result = run.result;
      ASSERT_TRUE(result.ended && !result.scriptRanOut) << where << ": the program did not end";
      if (result.exitCode != 0) {
        EXPECT_TRUE(EndedWithRuntimeErrorOf(result, error))
            << where << ": exit code " << result.exitCode << ", " << result.afterword;
      } else {
        EXPECT_TRUE(result.afterword.empty()) << where;
      }
      EXPECT_TRUE(run.source == kSource || run.source == recomposed)
          << where << ": the source is neither the old nor the recomposed list ("
          << run.source.size() << " bytes)";
      // A disk that is full or failing never gets the source rewritten in place: the new
      // list only ever arrives by replacing the file.
      if (run.source == recomposed && error.diskFailure) {
        EXPECT_NE(run.identityAfter, run.identityBefore)
            << where << ": the source was rewritten in place";
      }
      for (const auto& name : run.files) {
        EXPECT_FALSE(IsLeftOver(name)) << where << ": " << name << " left";
      }
      EXPECT_EQ(FilesOutsideWork(session), outside) << where << ": written outside";
      if (::testing::Test::HasFailure()) return;
    }
  }
  std::cout << "fault points covered: " << points << " (" << operations << " file operations x "
            << testing::InjectedHostErrors().size() << " errors)\n";
  ::testing::Test::RecordProperty("fault_points", static_cast<int>(points));
}

// ---- The script options ------------------------------------------------------------------

const std::string kOldOutput = PolyList({Polygon("Old", "9")});

CommandReply Regroup(const std::string& output) {
  return testing::Regroup("brush.t3d", "Sky,Floor", output);
}

/// Runs the regrouping with operation `faultAt` failing with `error`, from brush.t3d and an
/// existing out.t3d; the reply and the operations made.
CommandReply RegroupWithFault(Session& session, const std::string& output, long faultAt, int error,
                              long& operations) {
  ResetWorkDirectory(session);
  session.WriteFile("out.t3d", kOldOutput);
  hostfile::InjectFileFault(faultAt, error);
  const CommandReply reply = Regroup(output);
  operations = hostfile::FileOperationCount();
  hostfile::InjectFileFault(0, 0);
  return reply;
}

TEST(FaultInjection, EveryFailingFileOperationOfARegroupLeavesEachFileOldOrNew) {
  for (const std::string output : {"", "out.t3d"}) {
    SCOPED_TRACE("output \"" + output + "\"");
    Session session;
    long operations = 0;
    ASSERT_EQ(RegroupWithFault(session, output, 0, 0, operations).exitCode, 0);
    const std::string target = output.empty() ? "brush.t3d" : output;
    const std::string regrouped = session.ReadFile(target);
    ASSERT_NE(regrouped, kSource);
    ASSERT_GT(operations, 10);
    const std::vector<std::string> files = {"brush.t3d", "out.t3d"};
    ASSERT_EQ(session.Files(), files);

    for (const HostError& error : testing::InjectedHostErrors()) {
      for (long n = 1; n <= operations; ++n) {
        long made = 0;
        const CommandReply reply = RegroupWithFault(session, output, n, error.error, made);
        const std::string where = Where(error, n, operations);
        EXPECT_EQ(reply.standardOutput, "") << where;
        if (reply.exitCode == 0) {
          EXPECT_EQ(reply.standardError, "") << where;
          EXPECT_EQ(session.ReadFile(target), regrouped) << where;
        } else {
          EXPECT_EQ(reply.exitCode, 1) << where;
          EXPECT_EQ(reply.standardError.rfind("qorvel: ", 0), 0u) << where;
          EXPECT_EQ(std::count(reply.standardError.begin(), reply.standardError.end(), '\n'), 1)
              << where << ": " << reply.standardError;
        }
        const std::string source = session.ReadFile("brush.t3d");
        const std::string out = session.ReadFile("out.t3d");
        if (output.empty()) {
          EXPECT_TRUE(source == kSource || source == regrouped) << where << ": " << source;
          EXPECT_EQ(out, kOldOutput) << where;
        } else {
          EXPECT_EQ(source, kSource) << where;
          EXPECT_TRUE(out == kOldOutput || out == regrouped) << where << ": " << out;
        }
        // No temporary file, work folder or work file of the run.
        EXPECT_EQ(session.Files(), files) << where;
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

}  // namespace
}  // namespace qorvel
