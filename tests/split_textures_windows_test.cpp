// Two programs in one folder on Windows: the second is this test binary started again on a
// helper test, in a process of its own.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "brush_fixture.hpp"

namespace qorvel {
namespace {

using testing::Polygon;
using testing::PolyList;
using testing::Session;

constexpr const char* kRoleVariable = "QORVEL_SECOND_PROGRAM";

bool IsSecondProgram() { return GetEnvironmentVariableA(kRoleVariable, nullptr, 0) > 0; }

/// Runs this test binary on the helper test `name` in the current directory and waits for
/// it; its exit code (0 when the helper passed).
DWORD RunSecondProgram(const std::string& name) {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, sizeof self);
  std::string command = std::string("\"") + self + "\" --gtest_filter=SecondProgram." + name;
  SetEnvironmentVariableA(kRoleVariable, "1");
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  const BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                      nullptr, &startup, &process);
  SetEnvironmentVariableA(kRoleVariable, nullptr);
  if (!started) return 255;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 255;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

TEST(SplitTextures, AnotherProgramsSplitKeepsOffTheWorkFilesThisOneWrote) {
  Session session;
  session.WriteFile("other.t3d", PolyList({Polygon("A", "3")}));
  testing::OpenAndListDirectly(session, PolyList({Polygon("A", "1"), Polygon("B", "2")}));
  ToolState& state = session.state();
  SplitTextures(state, session.console());

  EXPECT_EQ(RunSecondProgram("SplitRefusedWhileHeld"), 0u) << "the second program's checks failed";
  EXPECT_TRUE(session.Exists("second-program-ran"));
  // This program still reads its held work files.
  SaveAs(state, session.console());
  testing::ReleaseFiles(session);
  EXPECT_EQ(session.ReadFile("out.t3d"), PolyList({Polygon("A", "1"), Polygon("B", "2")}));
  EXPECT_EQ(session.ReadFile("A.tex"), Polygon("A", "1"));
}

TEST(SecondProgram, SplitRefusedWhileHeld) {
  if (!IsSecondProgram()) GTEST_SKIP() << "runs as the second program only";
  testing::SplitRefusedWhileAnotherHolds();
}

}  // namespace
}  // namespace qorvel
