#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/line_file.hpp"
#include "platform/private_folder.hpp"
#include "support/temp_folder.hpp"

namespace qorvel {
namespace {

namespace fs = std::filesystem;

class PrivateFolderWindowsTest : public ::testing::Test {
 protected:
  void TearDown() override { RemovePrivateFolder(); }

  std::string Target() const { return (directory_ / "brush.t3d").string(); }

  /// A folder as a run leaves it: its lock file and a work file.
  fs::path MakeRunFolder(const char* name) const {
    const fs::path folder = directory_ / name;
    fs::create_directory(folder);
    std::ofstream(folder / "qorvel.lock") << "";
    std::ofstream(folder / "Walls.tex") << "   Begin Polygon\r\n";
    return folder;
  }

  testing::TempFolder folder_{"qorvel-private-windows-"};
  const fs::path directory_ = folder_.path();
};

/// Holds `path` open as a live run holds its lock: without delete sharing.
HANDLE HoldWithoutDeleteSharing(const fs::path& path) {
  return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST_F(PrivateFolderWindowsTest, ALiveRunsLockCannotBeDeleted) {
  ASSERT_EQ(MakePrivateFolder(Target().c_str()), result::kOk);
  const fs::path lock = fs::path(PrivateFolderPath()) / "qorvel.lock";
  EXPECT_TRUE(fs::exists(lock));
  EXPECT_FALSE(DeleteFileW(lock.c_str()));
  RemovePrivateFolder();
  EXPECT_TRUE(fs::is_empty(directory_));
}

// A process ended outright closes its handles: its folder keeps a lock file that nobody
// holds, and the next folder beside the same target removes it, and only such folders.
TEST_F(PrivateFolderWindowsTest, ANewFolderRemovesDeadRunsFoldersBesideItOnly) {
  const fs::path dead = MakeRunFolder(".qorvel-1a-2b-0");
  const fs::path live = MakeRunFolder(".qorvel-1a-2b-1");
  const HANDLE liveLock = HoldWithoutDeleteSharing(live / "qorvel.lock");
  ASSERT_NE(liveLock, INVALID_HANDLE_VALUE);
  const fs::path wrongForm = MakeRunFolder(".qorvel-notes");
  const fs::path withOtherFiles = MakeRunFolder(".qorvel-1a-2b-2");
  std::ofstream(withOtherFiles / "notes.txt") << "mine\r\n";
  const fs::path unlocked = directory_ / ".qorvel-1a-2b-3";
  fs::create_directory(unlocked);
  std::ofstream(unlocked / "Walls.tex") << "   Begin Polygon\r\n";

  ASSERT_EQ(MakePrivateFolder(Target().c_str()), result::kOk);
  CloseHandle(liveLock);
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(live / "Walls.tex"));
  EXPECT_TRUE(fs::exists(wrongForm / "qorvel.lock"));
  EXPECT_TRUE(fs::exists(withOtherFiles / "notes.txt"));
  EXPECT_TRUE(fs::exists(withOtherFiles / "qorvel.lock"));
  EXPECT_TRUE(fs::exists(unlocked / "Walls.tex"));
}

}  // namespace
}  // namespace qorvel
