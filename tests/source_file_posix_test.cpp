/*
 * Makes the host's close fail once and checks that the tool keeps its source, table and screen
 * until a second close completes the reset, calling the commands directly on one Session so that
 * each step starts from the state the last one left.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "brush_fixture.hpp"
#include "platform/fault_injection.hpp"
#include "shell/commands/commands.hpp"

namespace qorvel {
namespace {

using testing::ExpectMessage;
using testing::KeyScript;
using testing::Polygon;
using testing::PolyList;
using testing::Session;
using testing::TextAt;

TEST(CloseSource, AFailedCloseKeepsTheSourceAndASecondCloseCompletesIt) {
  Session session;
  session.WriteFile("brush.t3d", PolyList({Polygon("Wall", "1"), Polygon("Floor", "2")}));
  session.Prepare(KeyScript().Type("brush.t3d").Enter());
  ToolState& state = session.state();
  Console& console = session.console();
  ResetToolState(state);
  OpenSource(state.brush, state.nameInput, console);
  ListTextures(state.brush, console);

  // The 1 picks the first file operation from here on, so the fault has to be armed right before
  // the close and cleared right after it.
  hostfile::InjectFileFault(1, EIO);  // the close itself fails
  CloseSource(state.brush, console);
  hostfile::InjectFileFault(0, 0);
  ExpectMessage(session, "Error closing file.", 20, 12, 1000);
  EXPECT_EQ(state.brush.sourceName.view(), "brush.t3d");
  EXPECT_EQ(state.brush.textureCount, 2);
  EXPECT_EQ(TextAt(session.screen(), 33, 7, 4), "Wall");
  EXPECT_EQ(TextAt(session.screen(), 37, 16, 1), "2");

  // The name is still set, so the open is refused before it prompts.
  OpenSource(state.brush, state.nameInput, console);
  ExpectMessage(session, "File is already open, close it before opening another.", 20, 12, 1000);

  // The failed close released the file; Close now resets the tool instead of failing again.
  CloseSource(state.brush, console);
  ExpectMessage(session, "File is closed.", 20, 10, 500);
  EXPECT_EQ(state.brush.sourceName.view(), "none");
  EXPECT_EQ(state.brush.textureCount, 0);
}

}  // namespace
}  // namespace qorvel
