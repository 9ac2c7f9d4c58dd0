/*
 * Checks the life of the private folder in which work files are kept beside a target file. Tests
 * call MakePrivateFolder with a target path, read the result through PrivateFolderPath, drop files
 * into it and then look at the disk after a removal, a guard's end or a second call. The folder is
 * shared state: the calls name no folder, so the path has to be copied before the folder goes.
 */
#include "platform/private_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/line_file.hpp"
#include "support/temp_folder.hpp"

namespace qorvel {
namespace {

namespace fs = std::filesystem;

class PrivateFolderTest : public ::testing::Test {
 protected:
  void TearDown() override { RemovePrivateFolder(); }

  std::string Target() const { return (directory_ / "brush.t3d").string(); }

  testing::TempFolder folder_{"qorvel-private-"};
  // Built from folder_, so it has to be declared after it.
  const fs::path directory_ = folder_.path();
};

TEST_F(PrivateFolderTest, IsMadeBesideTheTargetAndRemovedWithItsFiles) {
  ASSERT_EQ(MakePrivateFolder(Target().c_str()), result::kOk);
  const std::string folder = PrivateFolderPath();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(fs::is_directory(folder));
  // The path ends in a separator, so the first parent_path only strips that and the second one
  // reaches the target's folder.
  EXPECT_TRUE(fs::equivalent(fs::path(folder).parent_path().parent_path(), directory_))
      << folder << " lies in the target's folder";
  for (const char* name : {"Walls.tex", "Floor.tex", ".tex", "<IFCDefault>.tex"}) {
    std::ofstream(folder + name) << "   Begin Polygon\r\n";
  }
  EXPECT_FALSE(fs::is_empty(folder));

  RemovePrivateFolder();
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_STREQ(PrivateFolderPath(), "");
  RemovePrivateFolder();  // a second removal finds nothing to do
  EXPECT_TRUE(fs::is_empty(directory_)) << "nothing else beside the target";
}

TEST_F(PrivateFolderTest, FilesRemovedSoonAreGoneOnceWaitedForAndTheGuardWaitsToo) {
  std::string folder;
  {
    PrivateFolderGuard guard;
    ASSERT_EQ(MakePrivateFolder(Target().c_str()), result::kOk);
    folder = PrivateFolderPath();
    for (const char* name : {"Walls.tex", "Floor.tex", "Roof.tex"}) {
      std::ofstream(folder + name) << "   Begin Polygon\r\n";
    }
    RemovePrivateFileSoon(HostName::FromHostBytes((folder + "Walls.tex").c_str()));
    RemovePrivateFileSoon(HostName::FromHostBytes((folder + "Floor.tex").c_str()));
    WaitForPrivateFileRemovals();
    EXPECT_FALSE(fs::exists(folder + "Walls.tex"));
    EXPECT_FALSE(fs::exists(folder + "Floor.tex"));
    EXPECT_TRUE(fs::exists(folder + "Roof.tex")) << "only the files named go";
    // Not waited for here, so the guard's destructor has to deal with a removal that may still be
    // under way.
    RemovePrivateFileSoon(HostName::FromHostBytes((folder + "Roof.tex").c_str()));
  }
  ASSERT_FALSE(folder.empty());
  EXPECT_FALSE(fs::exists(folder)) << "the guard removes the folder after the removals end";
}

TEST_F(PrivateFolderTest, EachFolderHasANewNameAndTheLastOneGoes) {
  ASSERT_EQ(MakePrivateFolder(Target().c_str()), result::kOk);
  const std::string first = PrivateFolderPath();
  std::ofstream(first + "Walls.tex") << "x";
  ASSERT_EQ(MakePrivateFolder(Target().c_str()), result::kOk);
  const std::string second = PrivateFolderPath();
  EXPECT_NE(first, second);
  EXPECT_FALSE(fs::exists(first)) << "making a new folder removes the one before";
  EXPECT_TRUE(fs::is_directory(second));
}

TEST_F(PrivateFolderTest, GuardRemovesTheFolderOnAnEarlyWayOut) {
  std::string folder;
  try {
    PrivateFolderGuard guard;
    ASSERT_EQ(MakePrivateFolder(Target().c_str()), result::kOk);
    folder = PrivateFolderPath();
    std::ofstream(folder + "Walls.tex") << "x";
    throw std::runtime_error("a failure halfway");
  } catch (const std::runtime_error&) {
  }
  // An empty name would let the next check pass without a folder ever having been made.
  ASSERT_FALSE(folder.empty());
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(PrivateFolderTest, KeepsARelativeTargetsFolderRelative) {
  const testing::InFolder inFolder(directory_);
  fs::create_directories("brushes");
  const int made = MakePrivateFolder("brushes/hall.t3d");
  const std::string folder = PrivateFolderPath();
  // A relative path resolves only against the current directory, so the folder goes here, while
  // inFolder still lives; TearDown runs after it is destroyed. The result is checked afterwards
  // because a failed ASSERT would return before the removal.
  RemovePrivateFolder();
  ASSERT_EQ(made, result::kOk);
  EXPECT_EQ(folder.rfind("brushes/.qorvel-", 0), 0u) << folder;
  // The prefix has 16 characters, so the whole path may have at most 48, its closing separator
  // included.
  EXPECT_LE(folder.size(), std::string("brushes/.qorvel-").size() + 32);
}

TEST_F(PrivateFolderTest, RefusesWhereTheTargetsFolderIsNoFolder) {
  const std::string missing = (directory_ / "missing" / "brush.t3d").string();
  EXPECT_EQ(MakePrivateFolder(missing.c_str()), result::kPathNotFound);
  EXPECT_STREQ(PrivateFolderPath(), "");

  std::ofstream(directory_ / "plain") << "a file, not a folder";
  const std::string underFile = (directory_ / "plain" / "brush.t3d").string();
  EXPECT_EQ(MakePrivateFolder(underFile.c_str()), result::kPathNotFound);
  EXPECT_STREQ(PrivateFolderPath(), "");
}

}  // namespace
}  // namespace qorvel
