/*
 * Drives the open and close commands through scripted sessions and checks both what the user sees
 * and what the tool keeps. A test typically writes its files into a Session, runs a KeyScript, and
 * then looks at the recorded pauses, the final screen and the tool state. Messages are looked up
 * among the pauses, because the message area is blank again once a command is done. The source
 * name "none" stands for no open source, which is why a file of that very name has a test of its
 * own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "brush_fixture.hpp"

namespace qorvel {
namespace {

using testing::CellAt;
using testing::ExpectMessage;
using testing::KeyScript;
using testing::MessageAreaBlank;
using testing::Polygon;
using testing::PolyList;
using testing::Session;
using testing::SpanHasColours;
using testing::TextAt;
using testing::TrimmedRow;
namespace entry = testing::entry;

// Two polygons of different textures, so a listing gives a count of 2 and a filled table can be
// told from a reset one.
const std::string kBrush = PolyList({Polygon("Wall", "1"), Polygon("Floor", "2")});

TEST(OpenSource, OpensTheTypedNameAndShowsItOnTheSourceLine) {
  Session session;
  session.WriteFile("brush.t3d", kBrush);
  session.Run(KeyScript().Open("brush.t3d"));

  // After the text come row, colour and milliseconds: row 21, light green, half a second. Refusals
  // use colour 12, light red, and 1000.
  ExpectMessage(session, "File is open.", 21, 10, 500);
  EXPECT_EQ(session.state().brush.sourceName.view(), "brush.t3d");
  EXPECT_TRUE(session.state().brush.sourceFile.IsOpenForReading());
  const Screen& screen = session.screen();
  // The screen helpers take the column before the row, so this reads nine characters from column 9
  // of row 3.
  EXPECT_EQ(TextAt(screen, 9, 3, 9), "brush.t3d");
  EXPECT_EQ(CellAt(screen, 9, 3).foreground, 10);
  EXPECT_TRUE(MessageAreaBlank(screen));
}

TEST(OpenSource, PromptsInWhiteAndEchoesTheNameInYellow) {
  Session session;
  session.Run(KeyScript().Command(entry::kOpenFile).Type("ab"));

  // The script ran out inside the prompt: the screen is the one the user types on.
  const Screen& screen = session.screen();
  const std::string prompts[] = {
      "Absolute (x:\\dir\\file.ext) or relative (.\\dir\\file.ext) path.",
      "Wildcards (? or *) are NOT allowed.", "File name: "};
  for (int i = 0; i < 3; ++i) {
    const int length = static_cast<int>(prompts[i].size());
    EXPECT_EQ(TextAt(screen, 1, 20 + i, length), prompts[i]);
    EXPECT_TRUE(SpanHasColours(screen, 1, 20 + i, length, 15, 0)) << prompts[i];
  }
  // "File name: " is 11 characters long and starts at column 1, so the typed text begins at column
  // 12.
  EXPECT_EQ(TextAt(screen, 12, 22, 2), "ab");
  EXPECT_TRUE(SpanHasColours(screen, 12, 22, 2, 14, 0));
}

// The row belongs to the case because the refusals of an open stand on row 21 and that of a close
// on row 20.
struct RefusalCase {
  const char* what;
  KeyScript keys;
  std::string message;
  int row;
};

TEST(SourceFileCommands, RefuseWithAMessageAndChangeNothing) {
  Session session;
  session.WriteFile("brush.t3d", kBrush);
  // A POSIX open for reading accepts a directory, so neither its existence nor a successful open
  // would tell it from a file.
  std::filesystem::create_directory("folder");
  const RefusalCase cases[] = {
      {"empty name", KeyScript().Open(""), "Error: file name is empty.", 21},
      {"missing file", KeyScript().Open("missing.t3d"),
       "Error: file does not exist or inacessible.", 21},
      {"a directory", KeyScript().Open("folder"), "Error: file does not exist or inacessible.", 21},
      {"blanks are a name, not an empty one", KeyScript().Open("  "),
       "Error: file does not exist or inacessible.", 21},
      {"close with nothing open", KeyScript().Command(entry::kClose),
       "File is not open, nothing to close.", 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    session.Run(c.keys);
    ExpectMessage(session, c.message, c.row, 12, 1000);
    EXPECT_EQ(session.state().brush.sourceName.view(), "none");
    EXPECT_FALSE(session.state().brush.sourceFile.IsOpen());
    EXPECT_TRUE(MessageAreaBlank(session.screen()));
  }
}

TEST(OpenSource, WithASourceOpenRefusesWithoutAPrompt) {
  Session session;
  session.WriteFile("brush.t3d", kBrush);
  session.WriteFile("other.t3d", kBrush);
  session.Run(KeyScript().Open("brush.t3d").Command(entry::kList).Open("other.t3d"));

  const auto* refusal =
      session.FindPause("File is already open, close it before opening another.", 20);
  // FindPause gives null when no pause matches, so this has to stop the test before the pointer is
  // used.
  ASSERT_NE(refusal, nullptr);
  EXPECT_EQ(refusal->milliseconds, 1000);
  EXPECT_EQ(CellAt(refusal->screen, 1, 20).foreground, 12);
  // A prompt would have put its second line on row 21.
  EXPECT_EQ(TrimmedRow(refusal->screen, 21), "") << "no prompt";
  // The typed name went to the key loop, which ignored it; the source and table stay.
  EXPECT_EQ(session.state().brush.sourceName.view(), "brush.t3d");
  EXPECT_EQ(session.state().brush.textureCount, 2);
}

// The open succeeds and says so, but the stored name now equals the word for no source, so the
// listing refuses and the table stays empty.
TEST(OpenSource, AFileNamedNoneLeavesTheToolAsIfNothingWereOpen) {
  Session session;
  session.WriteFile("none", kBrush);
  session.Run(KeyScript().Open("none").Command(entry::kList));

  ExpectMessage(session, "File is open.", 21, 10, 500);
  ExpectMessage(session, "File is not open, nothing to list.", 20, 12, 1000);
  EXPECT_EQ(session.state().brush.textureCount, 0);
}

TEST(CloseSource, EmptiesTheTableAndResetsTheScreen) {
  Session session;
  session.WriteFile("brush.t3d", kBrush);
  session.Run(KeyScript().Open("brush.t3d").Command(entry::kList).Command(entry::kClose));

  ExpectMessage(session, "File is closed.", 20, 10, 500);
  const ToolState& state = session.state();
  EXPECT_EQ(state.brush.sourceName.view(), "none");
  EXPECT_FALSE(state.brush.sourceFile.IsOpen());
  EXPECT_EQ(state.brush.textureCount, 0);
  // Slots count from 1 up to and including kMaxTextures. All of them are checked, not just the two
  // that were filled, because a count of 0 would hide names left behind.
  for (int slot = 1; slot <= kMaxTextures; ++slot)
    EXPECT_TRUE(state.brush.textureNames[slot].empty());

  const Screen& screen = session.screen();
  EXPECT_EQ(TextAt(screen, 9, 3, 4), "none");
  EXPECT_EQ(CellAt(screen, 9, 3).foreground, 12);
  EXPECT_EQ(TextAt(screen, 37, 16, 1), "0");
  EXPECT_EQ(CellAt(screen, 37, 16).foreground, 15);
  // The table takes rows 7 to 14, one for each of its eight slots, and 47 columns from 33 to 79.
  for (int row = 7; row <= 14; ++row) {
    EXPECT_EQ(TextAt(screen, 33, row, 47), std::string(47, ' ')) << "row " << row;
  }
  EXPECT_TRUE(MessageAreaBlank(screen));
  // The work files on disk and the source are not touched.
  EXPECT_EQ(session.ReadFile("brush.t3d"), kBrush);
}

// Esc is the last key and no close command is given, so the message and the name back at "none"
// show that leaving the program went through the close.
TEST(CloseSource, RunsBeforeTheProgramEndsWhenASourceIsOpen) {
  Session session;
  session.WriteFile("brush.t3d", kBrush);
  const auto result = session.Run(KeyScript().Open("brush.t3d").Esc());

  EXPECT_TRUE(result.ended);
  EXPECT_EQ(result.exitCode, 0);
  ExpectMessage(session, "File is closed.", 20, 10, 500);
  EXPECT_EQ(session.state().brush.sourceName.view(), "none");
}

}  // namespace
}  // namespace qorvel
