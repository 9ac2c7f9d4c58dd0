/*
 * Runs the Windows host functions against the real system: the environment lookup, the command
 * interpreter and the path of the running program. The interpreter cases create files in a
 * temporary folder, pass a delete command to a child process, and judge it by which files are
 * left. The lookup also supplies the interpreter's path, through comspec.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/command_interpreter_windows.hpp"
#include "platform/console/console.hpp"
#include "platform/file.hpp"
#include "platform/host.hpp"
#include "support/scripted_terminal.hpp"
#include "support/temp_folder.hpp"

namespace qorvel {
namespace {

namespace fs = std::filesystem;

TEST(FindEnvironmentValueWindows, MatchesTheWholeNameIgnoringCase) {
  SetEnvironmentVariableA("QORVEL_WIN_TEST", "a=b");
  EXPECT_EQ(FindEnvironmentValue("qorvel_win_test"), "a=b") << "only the first = separates";
  EXPECT_EQ(FindEnvironmentValue("QORVEL_WIN"), "") << "a prefix is no match";
  EXPECT_EQ(FindEnvironmentValue("QORVEL_WIN_TEST_"), "");
  EXPECT_FALSE(FindEnvironmentValue("comspec").empty()) << "as the interpreter is found";
  SetEnvironmentVariableA("QORVEL_WIN_TEST", nullptr);
  EXPECT_EQ(FindEnvironmentValue("QORVEL_WIN_TEST"), "");
}

/// A directory of work files for the interpreter to delete.
class InterpreterWindows : public ::testing::Test {
 protected:
  // Wall.tex and Floor.TEX match *.tex, case ignored; the other two must survive it, notes.tex.txt
  // because .tex is not its ending.
  void SetUp() override {
    for (const char* name : {"Wall.tex", "Floor.TEX", "brush.t3d", "notes.tex.txt"}) {
      std::ofstream(name) << "x";
    }
  }

  testing::TempFolder folder_{"qorvel-host-"};
  testing::InFolder inFolder_{folder_.path()};
  testing::ScriptedTerminal terminal_;
  Console console_{terminal_};
};

TEST_F(InterpreterWindows, DeletesWorkFilesButNotHeldOnes) {
  hostfile::Handle held;
  ASSERT_EQ(hostfile::OpenForWriting(HostName::FromHostBytes("Held.tex"), held), 0);
  // The files are checked as soon as this returns, so it must wait for the child to end; `held`
  // stays open until then.
  RunCommandInterpreter(console_, FindEnvironmentValue("comspec"), "/c del /q *.tex>nul");
  hostfile::Close(held);
  EXPECT_FALSE(fs::exists("Wall.tex"));
  EXPECT_FALSE(fs::exists("Floor.TEX"));
  EXPECT_TRUE(fs::exists("Held.tex")) << "a file the program holds is not deleted";
  EXPECT_TRUE(fs::exists("brush.t3d"));
  EXPECT_TRUE(fs::exists("notes.tex.txt"));
  EXPECT_GE(terminal_.presentCount(), 1u) << "the screen is shown before the child runs";
}

TEST_F(InterpreterWindows, StartsNothingWithoutAPathOrAProgram) {
  // An empty path, then a program that does not exist: Wall.tex would be gone had either run the
  // command.
  RunCommandInterpreter(console_, Line(), "/c del /q *.tex>nul");
  RunCommandInterpreter(console_, Line("C:\\no\\such\\interpreter.exe"), "/c del /q *.tex>nul");
  EXPECT_TRUE(fs::exists("Wall.tex"));
}

TEST(ExecutablePathWindows, IsTheFullPathOfThisProgram) {
  const Line path = ExecutablePath();
  // The substr(1, 2) below needs the three characters of a drive letter, colon and backslash.
  ASSERT_GE(path.size(), 3u);
  EXPECT_LE(path.size(), kMaxExecutablePath);
  EXPECT_EQ(path.view().substr(1, 2), ":\\") << path.view();
  EXPECT_TRUE(fs::exists(std::string(path.view()))) << path.view();
  EXPECT_EQ(fs::path(std::string(path.view())).extension(), ".exe");
}

}  // namespace
}  // namespace qorvel
