#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "brush_fixture.hpp"
#include "platform/runtime_error.hpp"
#include "shell/startup.hpp"

namespace qorvel {
namespace {

using testing::ExpectMessage;
using testing::KeyScript;
using testing::MessageAreaBlank;
using testing::Polygon;
using testing::PolyList;
using testing::Session;
using testing::TextAt;

// Starts the program with `file` on its command line and ends it with Esc.
int RunWithStartFile(Session& session, std::string_view file) {
  session.Prepare(KeyScript().Esc());
  try {
    const HostName name = HostName::FromHostBytes(std::string(file).c_str());
    RunTool(session.state(), session.console(), &name);
  } catch (const ProgramEnd& end) {
    return end.exitCode;
  }
  return -1;
}

TEST(StartWithFile, OpensTheFileBeforeTheFirstKey) {
  Session session;
  session.WriteFile("brush.t3d", PolyList({Polygon("Wall", "1")}));
  EXPECT_EQ(RunWithStartFile(session, "brush.t3d"), 0);

  ExpectMessage(session, "File is open.", 21, 10, 500);
  const auto* opened = session.FindPause("File is open.", 21);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(TextAt(opened->screen, 1, 1, 13), "QORVEL v. 2.1") << "after start-up";
  // The key loop's redraw showed it on the Source line; then Esc closed it.
  ExpectMessage(session, "File is closed.", 20, 10, 500);
  const auto* closed = session.FindPause("File is closed.", 20);
  ASSERT_NE(closed, nullptr);
  EXPECT_EQ(TextAt(closed->screen, 9, 3, 9), "brush.t3d");
}

TEST(StartWithFile, AMissingFileIsRefusedAsAtOpenFileAndTheMainScreenStays) {
  Session session;
  session.Prepare(KeyScript());
  try {
    const HostName name = HostName::FromHostBytes("missing.t3d");
    RunTool(session.state(), session.console(), &name);
  } catch (const testing::ScriptExhausted&) {
    // The key loop waits for the first key, on the main screen.
  }
  ExpectMessage(session, "Error: file does not exist or inacessible.", 21, 12, 1000);
  EXPECT_EQ(session.state().brush.sourceName.view(), "none");
  EXPECT_EQ(TextAt(session.screen(), 9, 3, 4), "none");
  EXPECT_TRUE(MessageAreaBlank(session.screen()));
}

TEST(StartWithFile, AnEmptyNameIsRefusedAsAtOpenFile) {
  Session session;
  EXPECT_EQ(RunWithStartFile(session, ""), 0);
  ExpectMessage(session, "Error: file name is empty.", 21, 12, 1000);
  EXPECT_EQ(session.state().brush.sourceName.view(), "none");
}

}  // namespace
}  // namespace qorvel
