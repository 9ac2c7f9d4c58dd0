/*
 * Exercises the Windows file layer against a real directory, from raw handles up to whole saves
 * through `LineFile`. The tests follow one path: a name is opened with a result code, the handle
 * keeps other openers out until it is closed, and a replacement is written to a temporary file
 * beside the target and takes its name only on commit. Plain streams and direct Windows calls
 * check the outcome independently of the layer. Each test works with relative names, so it depends
 * on the fixture having made its own folder current.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file.hpp"
#include "platform/line_file.hpp"
#include "support/temp_folder.hpp"

namespace qorvel {
namespace {

namespace fs = std::filesystem;
using hostfile::Handle;

/// Runs each test in a fresh directory of its own.
class FileWindows : public ::testing::Test {
 protected:
  // Binary mode stops the stream from turning "\n" into "\r\n", so the bytes on disk are exactly
  // those given; `Get` reads in the same way.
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
    // Shares reading and writing, so it gives way to other openers as far as it can; it still
    // fails when the present holder granted no read sharing.
    const HANDLE other = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (other == INVALID_HANDLE_VALUE) return false;
    CloseHandle(other);
    return true;
  }

  // Must stay declared before `inFolder_`, which is built from its path; destruction runs in
  // reverse, so `inFolder_` goes while the folder object still exists.
  testing::TempFolder folder_{"qorvel-file-"};
  testing::InFolder inFolder_{folder_.path()};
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
  // Each case gets a new handle, because a refused open must also leave the handle closed, not
  // just return the right code.
  for (const Case& c : cases) {
    Handle handle;
    const HostName name = HostName::FromHostBytes(c.name);
    const int code = c.forWriting ? hostfile::OpenForWriting(name, handle)
                                  : hostfile::OpenForReading(name, handle);
    EXPECT_EQ(code, c.code) << c.name << (c.forWriting ? " for writing" : " for reading");
    EXPECT_FALSE(handle.IsOpen()) << c.name;
    if (handle.IsOpen()) hostfile::Close(handle);
  }
}

// Tries the held file by its relative name, another letter case, the full path and a ".\" prefix:
// the hold belongs to the file, not to the spelling it was opened with.
TEST_F(FileWindows, HoldsAnOpenFileExclusivelyUnderEveryName) {
  Put("brush.t3d", "text");
  const std::string fullName = (folder_.path() / "brush.t3d").string();
  for (const bool forWriting : {false, true}) {
    Handle held;
    ASSERT_EQ(forWriting ? hostfile::OpenForWriting(HostName::FromHostBytes("brush.t3d"), held)
                         : hostfile::OpenForReading(HostName::FromHostBytes("brush.t3d"), held),
              result::kOk);
    // One handle serves both attempts, since neither may succeed in filling it.
    Handle second;
    EXPECT_EQ(hostfile::OpenForReading(HostName::FromHostBytes("BRUSH.T3D"), second),
              result::kAccessDenied);
    EXPECT_EQ(hostfile::OpenForWriting(HostName::FromHostBytes(fullName.c_str()), second),
              result::kAccessDenied);
    EXPECT_EQ(hostfile::Remove("brush.t3d"), result::kAccessDenied);
    EXPECT_FALSE(OthersCanRead("brush.t3d"));
    EXPECT_TRUE(hostfile::IsHeldOpen("brush.t3d"));
    EXPECT_TRUE(hostfile::IsHeldOpen(fullName.c_str()));
    EXPECT_TRUE(hostfile::IsHeldOpen(".\\Brush.T3D"));

    EXPECT_EQ(hostfile::Close(held), result::kOk);
    EXPECT_FALSE(held.IsOpen());
    EXPECT_FALSE(hostfile::IsHeldOpen("brush.t3d"));
    // Closing has to end both the record behind `IsHeldOpen` and the exclusion of other programs;
    // the next round of the loop also relies on it to open the file again.
    EXPECT_TRUE(OthersCanRead("brush.t3d"));
  }
  EXPECT_FALSE(hostfile::IsHeldOpen("missing.txt"));
}

TEST_F(FileWindows, WritesReadsAndEmptiesFiles) {
  Put("data.txt", "old contents that are longer");
  Handle handle;
  ASSERT_EQ(hostfile::OpenForWriting(HostName::FromHostBytes("data.txt"), handle), result::kOk);
  EXPECT_EQ(hostfile::Size(handle), 0u) << "an existing file is emptied";
  // Larger than the read buffer below, so reading back takes several calls: 200000 bytes are three
  // full buffers of 65536 and a rest of 3392.
  const std::string big(200000, 'x');
  EXPECT_EQ(hostfile::Write(handle, big.data(), big.size()), result::kOk);
  EXPECT_EQ(hostfile::Sync(handle), result::kOk);
  ASSERT_EQ(hostfile::Close(handle), result::kOk);

  ASSERT_EQ(hostfile::OpenForReading(HostName::FromHostBytes("data.txt"), handle), result::kOk);
  EXPECT_EQ(hostfile::Size(handle), big.size());
  std::string read;
  char buffer[65536];
  std::size_t got = 0;
  // The end of the file is a successful read of 0 bytes, not an error code, so the loop runs until
  // `got` is 0.
  do {
    ASSERT_EQ(hostfile::Read(handle, buffer, sizeof buffer, got), result::kOk);
    read.append(buffer, got);
  } while (got > 0);
  EXPECT_EQ(read, big);
  EXPECT_EQ(hostfile::Write(handle, "y", 1), result::kAccessDenied) << "opened for reading";
  hostfile::Close(handle);
}

/// The names in the test directory (and `sub`) that a replacement file would have.
std::vector<std::string> TemporaryFiles(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& item : fs::recursive_directory_iterator(directory)) {
    const std::string name = item.path().filename().string();
    // `rfind` with position 0 matches only at the start of the name, which makes this a prefix
    // test.
    if (name.rfind("~qorvel-", 0) == 0) names.push_back(name);
  }
  return names;
}

TEST_F(FileWindows, ReplacesTheTargetAndKeepsItHeld) {
  fs::create_directory("sub");
  for (const std::string target : {"brush.t3d", "sub\\brush.t3d"}) {
    Put(target, "old");
    Handle handle;
    auto replacement = std::make_unique<hostfile::Replacement>();
    ASSERT_EQ(hostfile::BeginReplacement(HostName::FromHostBytes(target.c_str()), Handle{},
                                         *replacement, handle),
              result::kOk);
    const std::wstring temporary(reinterpret_cast<const wchar_t*>(replacement->temporary));
    // For "brush.t3d" both parents are empty, for "sub\brush.t3d" both are "sub": the temporary
    // name follows the target's folder and not the current one.
    EXPECT_EQ(fs::path(temporary).parent_path(), fs::path(target).parent_path())
        << "the new file lies beside the target";
    EXPECT_EQ(Get(target), "old") << "the target is untouched until the replacement";
    ASSERT_EQ(hostfile::Write(handle, "new\r\n", 5), result::kOk);

    ASSERT_EQ(hostfile::CommitReplacement(handle, *replacement, true), result::kOk);
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_TRUE(hostfile::IsHeldOpen(target.c_str()));
    EXPECT_FALSE(OthersCanRead(target.c_str())) << "held with share mode 0 after the rename";
    // The handle that wrote the temporary file now refers to the target and keeps its position, so
    // "more" lands after the 5 bytes already written and the file ends as "new\r\nmore".
    ASSERT_EQ(hostfile::Write(handle, "more", 4), result::kOk) << "the handle writes on";
    ASSERT_EQ(hostfile::Close(handle), result::kOk);
    EXPECT_EQ(Get(target), "new\r\nmore");
  }
  EXPECT_EQ(fs::directory_iterator(folder_.path() / "sub")->path().filename(), "brush.t3d");
}

TEST_F(FileWindows, AnUncommittedReplacementVanishesWithItsHandle) {
  Put("brush.t3d", "old");
  Handle handle;
  auto replacement = std::make_unique<hostfile::Replacement>();
  ASSERT_EQ(hostfile::BeginReplacement(HostName::FromHostBytes("brush.t3d"), Handle{}, *replacement,
                                       handle),
            result::kOk);
  ASSERT_EQ(hostfile::Write(handle, "new", 3), result::kOk);
  // Closed as the end of the process would close it, without DropReplacement.
  CloseHandle(reinterpret_cast<HANDLE>(handle.value));
  // No code of the program ran after the raw close, so the removal has to come from the system
  // when the last handle goes.
  EXPECT_EQ(TemporaryFiles(folder_.path()), std::vector<std::string>{});
  EXPECT_EQ(Get("brush.t3d"), "old");
}

TEST_F(FileWindows, LeftoverTemporaryNamesNeverStopASave) {
  Put("brush.t3d", "old");
  // Names an earlier scheme gave, and many of this one's shape.
  for (int i = 0; i < 100; ++i) Put("~qorvel-32-" + std::to_string(i) + ".tmp", "left");
  // Twenty saves in a row over the same target, each with its own `LineFile`, must find free
  // temporary names among the 100 files already there.
  for (int i = 0; i < 20; ++i) {
    LineFile file;
    file.Bind(Line("brush.t3d"));
    file.OpenForReplacing(Use::kTolerant);
    ASSERT_EQ(file.TakeResult(), result::kOk) << i;
    file.WriteLine(Line("new " + std::to_string(i)));
    file.CommitReplacement();
    file.Close();
  }
  EXPECT_EQ(Get("brush.t3d"), "new 19\r\n");
  // Exactly the 100 planted files remain: the saves neither removed one of them nor added their
  // own.
  EXPECT_EQ(TemporaryFiles(folder_.path()).size(), 100u) << "no new leftover";
}

TEST_F(FileWindows, RefusesToReplaceAReadOnlyTargetBeforeWriting) {
  Put("locked.t3d", "old");
  SetFileAttributesA("locked.t3d", FILE_ATTRIBUTE_READONLY);
  LineFile file;
  file.Bind(Line("locked.t3d"));
  // Opened for reading first, so that the refusal below can be shown to leave the earlier open
  // state as it was.
  file.OpenForReading();
  file.OpenForReplacing(Use::kTolerant);
  // The refusal comes from the open itself, before any line is written, so a caller learns of it
  // while nothing has been changed.
  EXPECT_EQ(file.TakeResult(), result::kAccessDenied);
  EXPECT_STREQ(file.FailureReason(), "File is read-only");
  EXPECT_TRUE(file.IsOpenForReading()) << "still open for reading";
  file.Close();
  EXPECT_EQ(Get("locked.t3d"), "old");
  EXPECT_EQ(TemporaryFiles(folder_.path()), std::vector<std::string>{});
  // Windows refuses a plain delete of a read-only file, so the attribute is cleared before the
  // folder is cleaned up.
  SetFileAttributesA("locked.t3d", FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FileWindows, AReplacedFileKeepsItsAttributes) {
  Put("brush.t3d", "old");
  SetFileAttributesA("brush.t3d", FILE_ATTRIBUTE_HIDDEN);
  LineFile file;
  file.Bind(Line("brush.t3d"));
  file.OpenForReplacing();
  file.WriteLine(Line("new"));
  file.CommitReplacement();
  file.Close();
  EXPECT_EQ(Get("brush.t3d"), "new\r\n");
  // The commit puts a newly created file under the old name, so the hidden attribute survives only
  // if it is carried over from the target.
  EXPECT_NE(GetFileAttributesA("brush.t3d") & FILE_ATTRIBUTE_HIDDEN, 0u);
}

TEST_F(FileWindows, NamesReachTheFileSystemInTheirWideForm) {
  // "Жук.t3d" as the console's CP866 bytes.
  const std::string typed = "\x86\xe3\xaa.t3d";
  LineFile file;
  file.Bind(Line(typed));
  file.OpenForWriting();
  file.WriteLine(Line("x"));
  file.Close();
  // The wide literal does not depend on any code page, so it finds the file only if the CP866
  // bytes were converted to the right letters: 0x86, 0xE3 and 0xAA to U+0416, U+0443 and U+043A.
  EXPECT_TRUE(fs::exists(fs::path(L"\u0416\u0443\u043a.t3d")));
  // Upper and lower case Cyrillic letters name one file here.
  file.Bind(Line("\x86\xa3\xaa.t3d"));  // "Жгк": not the same name
  // Differs from the stored name in the middle letter alone, which shows that the match further
  // down comes from folding case and not from loose comparison of Cyrillic letters.
  file.OpenForReading(Use::kTolerant);
  EXPECT_EQ(file.TakeResult(), result::kFileNotFound);
  file.Bind(Line("\xa6\xe3\xaa.T3D"));  // "жук.T3D"
  file.OpenForReading(Use::kTolerant);
  EXPECT_EQ(file.TakeResult(), result::kOk);
  file.Close();
}

TEST_F(FileWindows, RemovesFilesAndReportsWhyNot) {
  Put("work.tex", "x");
  fs::create_directory("folder");
  EXPECT_EQ(hostfile::Remove("work.tex"), result::kOk);
  EXPECT_FALSE(fs::exists("work.tex"));
  // The folder exists and the file is gone, which gives a different code from the next line, where
  // the folder itself is missing.
  EXPECT_EQ(hostfile::Remove("work.tex"), result::kFileNotFound);
  EXPECT_EQ(hostfile::Remove("nowhere\\work.tex"), result::kPathNotFound);
  EXPECT_EQ(hostfile::Remove("folder"), result::kAccessDenied);
}

}  // namespace
}  // namespace qorvel
