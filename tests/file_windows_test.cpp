#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/file.hpp"
#include "platform/line_file.hpp"

namespace qorvel {
namespace {

namespace fs = std::filesystem;
using hostfile::Handle;

/// Runs each test in a fresh directory of its own.
class FileWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = fs::temp_directory_path() /
                 ("qorvel-file-" + std::to_string(GetCurrentProcessId()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(directory_);
    fs::create_directories(directory_);
    previous_ = fs::current_path();
    fs::current_path(directory_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(directory_);
  }

  static void Put(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  static std::string Get(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  /// True when another handle, as another program would take, can read the file.
  static bool OthersCanRead(const char* name) {
    const HANDLE other = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (other == INVALID_HANDLE_VALUE) return false;
    CloseHandle(other);
    return true;
  }

  fs::path directory_;
  fs::path previous_;
};

TEST_F(FileWindows, MapsOpenFailuresOntoResultCodes) {
  fs::create_directory("folder");
  struct Case {
    const char* name;
    bool forWriting;
    int code;
  } const cases[] = {
      {"missing.txt", false, result::kFileNotFound},
      {"nowhere\\file.txt", false, result::kPathNotFound},
      {"nowhere\\file.txt", true, result::kPathNotFound},
      {"folder", false, result::kAccessDenied},
      {"folder", true, result::kAccessDenied},
      {"a<b>.txt", false, result::kInvalidName},
      {"a|b.txt", true, result::kInvalidName},
      {"NUL", true, result::kAccessDenied},  // a device, not a file
      {"nul.tex", false, result::kAccessDenied},
  };
  for (const Case& c : cases) {
    Handle handle;
    const int code = c.forWriting ? hostfile::OpenForWriting(c.name, handle)
                                  : hostfile::OpenForReading(c.name, handle);
    EXPECT_EQ(code, c.code) << c.name << (c.forWriting ? " for writing" : " for reading");
    EXPECT_FALSE(handle.IsOpen()) << c.name;
    if (handle.IsOpen()) hostfile::Close(handle);
  }
}

TEST_F(FileWindows, HoldsAnOpenFileExclusivelyUnderEveryName) {
  Put("brush.t3d", "text");
  const std::string fullName = (directory_ / "brush.t3d").string();
  for (const bool forWriting : {false, true}) {
    Handle held;
    ASSERT_EQ(forWriting ? hostfile::OpenForWriting("brush.t3d", held)
                         : hostfile::OpenForReading("brush.t3d", held),
              result::kOk);
    Handle second;
    EXPECT_EQ(hostfile::OpenForReading("BRUSH.T3D", second), result::kAccessDenied);
    EXPECT_EQ(hostfile::OpenForWriting(fullName.c_str(), second), result::kAccessDenied);
    EXPECT_EQ(hostfile::Remove("brush.t3d"), result::kAccessDenied);
    EXPECT_FALSE(OthersCanRead("brush.t3d"));
    EXPECT_TRUE(hostfile::IsHeldOpen("brush.t3d"));
    EXPECT_TRUE(hostfile::IsHeldOpen(fullName.c_str()));
    EXPECT_TRUE(hostfile::IsHeldOpen(".\\Brush.T3D"));

    EXPECT_EQ(hostfile::Close(held), result::kOk);
    EXPECT_FALSE(held.IsOpen());
    EXPECT_FALSE(hostfile::IsHeldOpen("brush.t3d"));
    EXPECT_TRUE(OthersCanRead("brush.t3d"));
  }
  EXPECT_FALSE(hostfile::IsHeldOpen("missing.txt"));
}

TEST_F(FileWindows, WritesReadsAndEmptiesFiles) {
  Put("data.txt", "old contents that are longer");
  Handle handle;
  ASSERT_EQ(hostfile::OpenForWriting("data.txt", handle), result::kOk);
  EXPECT_EQ(hostfile::Size(handle), 0u) << "an existing file is emptied";
  const std::string big(200000, 'x');
  EXPECT_EQ(hostfile::Write(handle, big.data(), big.size()), result::kOk);
  EXPECT_EQ(hostfile::Sync(handle), result::kOk);
  ASSERT_EQ(hostfile::Close(handle), result::kOk);

  ASSERT_EQ(hostfile::OpenForReading("data.txt", handle), result::kOk);
  EXPECT_EQ(hostfile::Size(handle), big.size());
  std::string read;
  char buffer[65536];
  std::size_t got = 0;
  do {
    ASSERT_EQ(hostfile::Read(handle, buffer, sizeof buffer, got), result::kOk);
    read.append(buffer, got);
  } while (got > 0);
  EXPECT_EQ(read, big);
  EXPECT_EQ(hostfile::Write(handle, "y", 1), result::kAccessDenied) << "opened for reading";
  hostfile::Close(handle);
}

TEST_F(FileWindows, ReplacesTheTargetAndKeepsItHeld) {
  fs::create_directory("sub");
  for (const std::string target : {"brush.t3d", "sub\\brush.t3d"}) {
    Put(target, "old");
    Handle handle;
    char temporary[512];
    char resolved[512];
    ASSERT_EQ(hostfile::CreateTemporaryBeside(target.c_str(), handle, temporary, resolved,
                                              sizeof temporary),
              result::kOk);
    EXPECT_EQ(std::string(resolved), target);
    EXPECT_EQ(fs::path(temporary).parent_path(), fs::path(target).parent_path())
        << "the temporary file lies beside the target: " << temporary;
    EXPECT_EQ(Get(target), "old") << "the target is untouched until the replacement";
    ASSERT_EQ(hostfile::Write(handle, "new\r\n", 5), result::kOk);

    ASSERT_EQ(hostfile::ReplaceWith(handle, temporary, resolved), result::kOk);
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_TRUE(hostfile::IsHeldOpen(target.c_str()));
    EXPECT_FALSE(OthersCanRead(target.c_str())) << "held with share mode 0 after the rename";
    ASSERT_EQ(hostfile::Write(handle, "more", 4), result::kOk) << "the handle writes on";
    ASSERT_EQ(hostfile::Close(handle), result::kOk);
    EXPECT_EQ(Get(target), "new\r\nmore");
  }
  EXPECT_EQ(fs::directory_iterator(directory_ / "sub")->path().filename(), "brush.t3d");
}

TEST_F(FileWindows, RefusesToReplaceAReadOnlyTarget) {
  Put("locked.t3d", "old");
  SetFileAttributesA("locked.t3d", FILE_ATTRIBUTE_READONLY);
  Handle handle;
  char temporary[512];
  char resolved[512];
  ASSERT_EQ(
      hostfile::CreateTemporaryBeside("locked.t3d", handle, temporary, resolved, sizeof temporary),
      result::kOk);
  EXPECT_EQ(hostfile::ReplaceWith(handle, temporary, resolved), result::kAccessDenied);
  hostfile::Close(handle);
  EXPECT_EQ(hostfile::Remove(temporary), result::kOk);
  EXPECT_EQ(Get("locked.t3d"), "old");
  SetFileAttributesA("locked.t3d", FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FileWindows, RemovesFilesAndReportsWhyNot) {
  Put("work.tex", "x");
  fs::create_directory("folder");
  EXPECT_EQ(hostfile::Remove("work.tex"), result::kOk);
  EXPECT_FALSE(fs::exists("work.tex"));
  EXPECT_EQ(hostfile::Remove("work.tex"), result::kFileNotFound);
  EXPECT_EQ(hostfile::Remove("nowhere\\work.tex"), result::kPathNotFound);
  EXPECT_EQ(hostfile::Remove("folder"), result::kAccessDenied);
}

}  // namespace
}  // namespace qorvel
