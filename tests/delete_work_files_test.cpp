/*
 * Runs the command that deletes work files in whole sessions and checks which files remain, what
 * is shown and what the program still remembers. The command works on every .tex file in the
 * working directory, whether or not this run made it, but leaves files the program holds open.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "brush_fixture.hpp"

namespace qorvel {
namespace {

using testing::ExpectMessage;
using testing::KeyScript;
using testing::MessageAreaBlank;
using testing::Polygon;
using testing::PolyList;
using testing::ReleaseFiles;
using testing::Session;
namespace entry = testing::entry;

const std::string kSource = PolyList({Polygon("A", "1"), Polygon("B", "2")});

// "earlier.tex" goes although no command of this run wrote it. The directory "folder.tex" and the
// file "tex", which has no extension, both stay.
TEST(DeleteWorkFiles, RemovesEveryTexFileAndLeavesTheTableForSaveToFindThemGone) {
  Session session;
  session.WriteFile("brush.t3d", kSource);
  session.WriteFile("earlier.tex", "from another run\r\n");
  session.WriteFile("keep.t3d", "");
  session.WriteFile("tex", "");
  std::filesystem::create_directory("folder.tex");
  session.Run(KeyScript()
                  .Open("brush.t3d")
                  .Command(entry::kList)
                  .Command(entry::kSplit)
                  .Command(entry::kDelete)
                  .Command(entry::kSave));

  ExpectMessage(session, "QORVEL is removing temporary files.", 20, 10, 500);
  EXPECT_EQ(session.Files(),
            (std::vector<std::string>{"brush.t3d", "folder.tex", "keep.t3d", "tex"}));
  // Deleting does not clear the texture table, so the save that follows still looks for both work
  // files and reports that it cannot open them. The source is unchanged afterwards.
  EXPECT_EQ(session.state().textureCount, 2);
  ExpectMessage(session, "QORVEL is unable to open one or more source temporary files.", 20, 12,
                3000);
  ReleaseFiles(session);
  EXPECT_EQ(session.ReadFile("brush.t3d"), kSource);
}

TEST(DeleteWorkFiles, WithNoTexFilesShowsItsMessageAndReturns) {
  Session session;
  session.WriteFile("brush.t3d", kSource);
  const auto result = session.Run(KeyScript().Command(entry::kDelete));

  // The script running out means the program was waiting for another key instead of having ended.
  EXPECT_TRUE(result.scriptRanOut) << "back in the key loop";
  ExpectMessage(session, "QORVEL is removing temporary files.", 20, 10, 500);
  EXPECT_EQ(session.Files(), (std::vector<std::string>{"brush.t3d"}));
  EXPECT_TRUE(MessageAreaBlank(session.screen()));
}

TEST(DeleteWorkFiles, SkipsWorkFilesTheProgramStillHoldsOpen) {
  Session session;
  session.WriteFile("brush.t3d", kSource);
  session.WriteFile("A.tex", Polygon("A", "1"));
  session.WriteFile("other.tex", "");
  // B.tex is missing: the failed save leaves A.tex open.
  session.Run(KeyScript()
                  .Open("brush.t3d")
                  .Command(entry::kList)
                  .Command(entry::kSave)
                  .Command(entry::kDelete));

  // Confirms the setup first: without an open A.tex the file list would prove nothing.
  // "other.tex", which is not held, is deleted in the same pass.
  ASSERT_TRUE(session.state().workFiles[1].IsOpen());
  EXPECT_EQ(session.Files(), (std::vector<std::string>{"A.tex", "brush.t3d"}));
}

}  // namespace
}  // namespace qorvel
