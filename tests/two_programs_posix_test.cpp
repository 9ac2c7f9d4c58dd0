// Two programs at once. The second program is qorvel_second_program, built beside this test
// binary, running one of its tests in a process of its own (no inherited descriptors, no
// shared table of held files), so only the locks between processes keep them apart.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "brush_fixture.hpp"
#include "platform/runtime_error.hpp"
#include "shell/commands/commands.hpp"
#include "shell/startup.hpp"
#include "support/emulator_posix.hpp"

namespace qorvel {
namespace {

using testing::ExpectMessage;
using testing::KeyScript;
using testing::Polygon;
using testing::PolyList;
using testing::ScriptedTerminal;
using testing::Session;

/// Starts the second program on its test `name`, in the current directory, with
/// XDG_CONFIG_HOME set to `configHome`; returns its process id.
pid_t StartSecondProgram(const std::string& name, const std::string& configHome) {
  const std::string program =
      (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "qorvel_second_program")
          .string();
  const std::string filter = "--gtest_filter=SecondProgram." + name;
  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
    testing::ExecTestProgram(program, program, {filter});
    ::_exit(127);
  }
  return child;
}

/// Waits for `child`; its exit status (0 when the helper test passed).
int ExitStatusOf(pid_t child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(TwoPrograms, ASecondProgramCannotOpenWhatTheFirstHolds) {
  Session session;
  session.WriteFile("brush.t3d", PolyList({Polygon("A", "1"), Polygon("B", "2")}));
  session.WriteFile("other.t3d", PolyList({Polygon("A", "3")}));
  session.Prepare(KeyScript().Type("brush.t3d").Enter());
  ToolState& state = session.state();
  ResetToolState(state);
  OpenSource(state.brush, state.nameInput, session.console());
  ListTextures(state.brush, session.console());
  SplitTextures(state.brush, session.console());
  // A work file held open, as a failed save leaves it.
  state.brush.workFiles[1].Bind(Line("A.tex"));
  state.brush.workFiles[1].OpenForReading();

  const pid_t second =
      StartSecondProgram("RefusedWhatTheFirstHolds", (session.directory() / "config").string());
  EXPECT_EQ(ExitStatusOf(second), 0) << "the second program's checks failed";
  EXPECT_TRUE(session.Exists("second-program-ran"));
  EXPECT_EQ(session.ReadFile("A.tex"), Polygon("A", "1"));
}

// The work files one program's Split wrote are its own until it is done with them: another
// program's Split in the same folder refuses them, yet reads them as an editor would.
TEST(TwoPrograms, ASecondSplitKeepsOffTheWorkFilesTheFirstSplitWrote) {
  struct Case {
    const char* what;
    int splits;        // the first program's Splits of its source
    bool closedFirst;  // the first program has closed its source since
    const char* helper;
  };
  const Case cases[] = {
      {"while the first program holds them", 1, false, "SplitRefusedWhileHeld"},
      {"while it holds those of its second Split", 2, false, "SplitRefusedWhileHeld"},
      {"once the first program has closed its source", 1, true, "SplitsOnceLetGo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session session;
    session.WriteFile("other.t3d", PolyList({Polygon("A", "3")}));
    testing::OpenAndListDirectly(session, PolyList({Polygon("A", "1"), Polygon("B", "2")}));
    ToolState& state = session.state();
    for (int split = 0; split < c.splits; ++split) SplitTextures(state.brush, session.console());
    if (c.closedFirst) CloseSource(state.brush, session.console());

    const pid_t second = StartSecondProgram(c.helper, (session.directory() / "config").string());
    EXPECT_EQ(ExitStatusOf(second), 0) << "the second program's checks failed";
    ASSERT_TRUE(session.Exists("second-program-ran"));
    if (!c.closedFirst) {
      EXPECT_EQ(session.ReadFile("A.tex"), Polygon("A", "1"));
      SaveAs(state.brush, state.nameInput,
             session.console());  // this program still reads its held work files
      EXPECT_EQ(session.ReadFile("out.t3d"), PolyList({Polygon("A", "1"), Polygon("B", "2")}));
    } else {
      EXPECT_EQ(session.ReadFile("A.tex"), Polygon("A", "3"));
    }
  }
}

// The work files one program's Split wrote are no other program's to save or delete: a
// second program in the same folder, its brush of the same texture names, finds them as
// files it cannot open. Its saves refuse and write nothing; its Delete leaves them.
TEST(TwoPrograms, ASecondProgramNeitherSavesNorDeletesTheWorkFilesTheFirstHolds) {
  Session session;
  session.WriteFile("brushB.t3d", PolyList({Polygon("A", "3"), Polygon("B", "4")}));
  session.WriteFile("other.tex", Polygon("C", "5"));
  testing::OpenAndListDirectly(session, PolyList({Polygon("A", "1"), Polygon("B", "2")}));
  ToolState& state = session.state();
  SplitTextures(state.brush, session.console());

  const pid_t second =
      StartSecondProgram("SavesAndDeletesRefused", (session.directory() / "config").string());
  EXPECT_EQ(ExitStatusOf(second), 0) << "the second program's checks failed";
  ASSERT_TRUE(session.Exists("second-program-ran"));
  EXPECT_EQ(session.ReadFile("A.tex"), Polygon("A", "1"));
  EXPECT_EQ(session.ReadFile("B.tex"), Polygon("B", "2"));
  EXPECT_FALSE(session.Exists("other.tex")) << "a work file nobody holds is deleted";
  SaveAs(state.brush, state.nameInput, session.console());
  EXPECT_EQ(session.ReadFile("out.t3d"), PolyList({Polygon("A", "1"), Polygon("B", "2")}));
}

// Another program's Delete leaves the work files this one holds and says so in yellow, beside
// what it leaves as no work file; it removes the rest.
TEST(TwoPrograms, ASecondProgramsDeleteSaysWhichFilesStayAndWhy) {
  struct Case {
    const char* what;
    std::string source;  // split by this program, whose work files it then holds
    bool withTexSource;  // a LaTeX source beside them
    const char* shown;   // the second program's pauses: "milliseconds|row 21|row 22"
  };
  const Case cases[] = {
      {"one held work file", PolyList({Polygon("A", "1")}), false,
       "500||\n1000|1 work file stays: another program holds it.|\n"},
      {"two held work files and a TeX source", PolyList({Polygon("A", "1"), Polygon("B", "2")}),
       true,
       "500||\n1000|1 file ending in .tex stays: it holds no polygons.|"
       "2 work files stay: another program holds them.\n"},
  };
  const std::string latex = testing::CrLf({"\\documentclass{article}", "\\begin{document}"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session session;
    session.WriteFile("free.tex", Polygon("C", "3"));
    if (c.withTexSource) session.WriteFile("thesis.tex", latex);
    testing::OpenAndListDirectly(session, c.source);
    SplitTextures(session.state().brush, session.console());
    const std::string held = session.ReadFile("A.tex");

    const pid_t second =
        StartSecondProgram("DeletesWorkFiles", (session.directory() / "config").string());
    EXPECT_EQ(ExitStatusOf(second), 0) << "the second program's checks failed";
    EXPECT_EQ(session.ReadFile("second-program-ran"), c.shown);
    EXPECT_EQ(session.ReadFile("A.tex"), held);
    EXPECT_EQ(session.Exists("B.tex"), c.withTexSource);
    EXPECT_EQ(session.Exists("thesis.tex"), c.withTexSource);
    EXPECT_FALSE(session.Exists("free.tex")) << "a work file nobody holds goes";
  }
}

TEST(TwoPrograms, TwoFirstStartsAtOnceLeaveAValidProfileStore) {
  Session session;
  const auto configHome = session.directory() / "fresh-config";
  std::filesystem::create_directory(configHome);
  std::vector<pid_t> programs;
  for (int i = 0; i < 4; ++i) programs.push_back(StartSecondProgram("FirstStart", configHome));
  for (pid_t program : programs) EXPECT_EQ(ExitStatusOf(program), 0);

  // The store holds the ten values once each, all of this executable's key, and nothing else.
  std::ifstream in(configHome / "qorvel" / "console-profile", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string store = text.str();
  std::vector<std::string> names;
  std::istringstream lines(store);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_EQ(line.rfind("console\\", 0), 0u) << line;
    const size_t first = line.find('\t');
    names.push_back(line.substr(first + 1, line.find('\t', first + 1) - first - 1));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"insertmode", "historynodup", "screenbuffersize",
                                             "windowposition", "fontsize", "fontfamily",
                                             "fontweight", "popupcolors", "facename", "lang"}))
      << store;
  for (const auto& item : std::filesystem::directory_iterator(configHome / "qorvel")) {
    EXPECT_EQ(item.path().filename(), "console-profile") << "a temporary file stayed";
  }
}

}  // namespace
}  // namespace qorvel
