// Two programs in one folder on Windows: the second is qorvel_second_program, in a process
// of its own.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "brush_fixture.hpp"
#include "support/second_program.hpp"
#include "support/second_program_windows.hpp"

namespace qorvel {
namespace {

using testing::Polygon;
using testing::PolyList;
using testing::Session;

TEST(SplitTextures, AnotherProgramsSplitKeepsOffTheWorkFilesThisOneWrote) {
  Session session;
  session.WriteFile("other.t3d", PolyList({Polygon("A", "3")}));
  testing::OpenAndListDirectly(session, PolyList({Polygon("A", "1"), Polygon("B", "2")}));
  ToolState& state = session.state();
  SplitTextures(state.brush, session.console());

  EXPECT_EQ(testing::RunSecondProgram("SplitRefusedWhileHeld"), 0)
      << "the second program's checks failed";
  EXPECT_TRUE(session.Exists("second-program-ran"));
  // This program still reads its held work files.
  SaveAs(state.brush, state.nameInput, session.console());
  testing::ReleaseFiles(session);
  EXPECT_EQ(session.ReadFile("out.t3d"), PolyList({Polygon("A", "1"), Polygon("B", "2")}));
  EXPECT_EQ(session.ReadFile("A.tex"), Polygon("A", "1"));
}

/// The file `name` open outside every LineFile, as another program has it, sharing `share`.
class OpenOutside {
 public:
  OpenOutside(const char* name, DWORD share)
      : handle_(CreateFileA(name, GENERIC_READ, share, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~OpenOutside() { Close(); }
  OpenOutside(const OpenOutside&) = delete;
  OpenOutside& operator=(const OpenOutside&) = delete;
  bool open() const { return handle_ != INVALID_HANDLE_VALUE; }
  void Close() {
    if (open()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

// An open that does not share deletion is found before anything is moved. One that shares
// it lets the earlier file be deleted, but wine keeps the name until the file is closed and
// refuses the new file under it: by then A.tex is new and B.tex of the earlier set gone.
TEST(SplitTextures, AWorkFileAnotherProgramHasOpenIsRefusedAndTheSessionGoesOn) {
  struct Case {
    const char* what;
    DWORD share;
    std::string message;
    std::string oldA;  // A.tex after the refusal
    std::vector<std::string> files;
  };
  const std::string oldA = Polygon("A", "8");
  const std::string newA = Polygon("A", "1");
  const Case cases[] = {
      {"sharing reading only",
       FILE_SHARE_READ,
       "Texture B: work file in use by another program, nothing was split.",
       oldA,
       {"A.tex", "B.tex", "brush.t3d"}},
      {"sharing reading and writing",
       FILE_SHARE_READ | FILE_SHARE_WRITE,
       "Texture B: work file in use by another program, nothing was split.",
       oldA,
       {"A.tex", "B.tex", "brush.t3d"}},
      {"sharing reading, writing and deletion",
       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
       "Texture B: work file cannot be replaced (Access is denied); split it again.",
       newA,
       {"A.tex", "brush.t3d"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session session;
    session.WriteFile("A.tex", oldA);
    session.WriteFile("B.tex", Polygon("B", "9"));
    testing::OpenAndListDirectly(session, PolyList({Polygon("A", "1"), Polygon("B", "2")}));
    ToolState& state = session.state();
    OpenOutside other("B.tex", c.share);
    ASSERT_TRUE(other.open());
    SplitTextures(state.brush, session.console());
    testing::ExpectMessage(session, c.message, 20, 12, 1000);
    EXPECT_TRUE(testing::MessageAreaBlank(session.screen()));
    other.Close();
    EXPECT_EQ(session.Files(), c.files);
    EXPECT_EQ(session.ReadFile("A.tex"), c.oldA);
    if (c.files.size() == 3) {
      EXPECT_EQ(session.ReadFile("B.tex"), Polygon("B", "9"));
    }

    SplitTextures(state.brush, session.console());
    testing::ReleaseFiles(session);
    EXPECT_EQ(session.ReadFile("A.tex"), newA) << "the next Split writes the work files";
    EXPECT_EQ(session.ReadFile("B.tex"), Polygon("B", "2"));
  }
}

}  // namespace
}  // namespace qorvel
