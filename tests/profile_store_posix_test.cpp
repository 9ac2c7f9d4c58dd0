/*
 * Runs the profile store against a real file and compares the text it leaves. Most tests go
 * through WriteKey, which creates a key, sets two values and closes it, and KeyPresent, which only
 * opens and closes. The set and close calls name no key, so they depend on the one opened before
 * them. The fixture leads the store into a temporary folder through the environment and restores
 * the variables at the end. Besides the format, the tests cover merging into existing text, stores
 * that cannot be used, symbolic links and several processes writing at once.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/profile_store.hpp"
#include "support/temp_folder.hpp"

namespace qorvel {
namespace {

namespace fs = std::filesystem;
namespace store = profile_store;

/// Keeps an environment variable's value and puts it back at the end of a test.
class SavedVariable {
 public:
  explicit SavedVariable(const char* name) : name_(name) {
    if (const char* value = std::getenv(name)) value_ = value;
  }
  ~SavedVariable() {
    if (value_) {
      setenv(name_, value_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive this object; the fixture passes literals.
  const char* name_;
  // A copy, since a later setenv may invalidate what getenv returned. No value means the variable
  // was unset, which is restored by unsetenv and not by an empty text.
  std::optional<std::string> value_;
};

// Reads in binary so that line ends arrive unchanged. A file that cannot be opened gives an empty
// string.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Creates the parent directories first, because an ofstream makes only the file. Existing content
// is replaced.
void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

/// Each test gets its own XDG_CONFIG_HOME, so the store is <temporary>/qorvel/console.reg.
class ProfileStore : public ::testing::Test {
 protected:
  // Runs after the members are constructed, so savedXdg_ already holds the value from before the
  // test.
  void SetUp() override { setenv("XDG_CONFIG_HOME", home_.c_str(), 1); }

  fs::path StorePath() const { return home_ / "qorvel" / "console.reg"; }
  std::string StoreText() const { return ReadText(StorePath()); }

  SavedVariable savedXdg_{"XDG_CONFIG_HOME"};
  SavedVariable savedHome_{"HOME"};
  testing::TempFolder folder_{"qorvel-store-"};
  const fs::path home_ = folder_.path();
};

constexpr const char* kHeader = "Windows Registry Editor Version 5.00\n\n";

// Each call stands left of its &&, so a failure stops none of the later ones and CloseKey is
// reached every time. The result is true only if all four calls succeeded.
bool WriteKey(std::string_view key, uint32_t dword, std::string_view text) {
  bool ok = store::CreateKey(key);
  ok = store::SetDword("insertmode", dword) && ok;
  ok = store::SetString("facename", text) && ok;
  return store::CloseKey() && ok;
}

// Closes only what was opened: a failed open leaves no key to close.
bool KeyPresent(std::string_view key) {
  const bool present = store::OpenKeyForReading(key);
  if (present) store::CloseKey();
  return present;
}

TEST_F(ProfileStore, WritesAKeyInExportFormatAndFindsItAgain) {
  EXPECT_FALSE(KeyPresent("console\\C:_x_y.exe"));  // no file yet

  // The number is stored as eight hexadecimal digits, so 0x190050 becomes dword:00190050.
  ASSERT_TRUE(WriteKey("console\\C:_x_y.exe", 0x190050, "terminal"));

  EXPECT_EQ(StoreText(), std::string(kHeader) +
                             "[HKEY_CURRENT_USER\\console\\C:_x_y.exe]\n"
                             "\"insertmode\"=dword:00190050\n"
                             "\"facename\"=\"terminal\"\n");
  EXPECT_TRUE(KeyPresent("console\\C:_x_y.exe"));
  // The same name short of its last letter: a match on the beginning of a heading is not enough.
  EXPECT_FALSE(KeyPresent("console\\C:_x_y.ex"));
  // The mask leaves just the nine permission bits; of these the new directory may have only the
  // owner's three.
  EXPECT_EQ(fs::status(home_ / "qorvel").permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(ProfileStore, TwoKeysAreKeptApart) {
  ASSERT_TRUE(WriteKey("console\\/opt/a/qorvel", 1, "one"));
  ASSERT_TRUE(WriteKey("console\\/opt/b/qorvel", 2, "two"));
  ASSERT_TRUE(WriteKey("console\\/opt/a/qorvel", 3, "three"));  // rewrites the first only

  EXPECT_EQ(StoreText(), std::string(kHeader) +
                             "[HKEY_CURRENT_USER\\console\\/opt/a/qorvel]\n"
                             "\"insertmode\"=dword:00000003\n"
                             "\"facename\"=\"three\"\n"
                             "\n"
                             "[HKEY_CURRENT_USER\\console\\/opt/b/qorvel]\n"
                             "\"insertmode\"=dword:00000002\n"
                             "\"facename\"=\"two\"\n");
  EXPECT_TRUE(KeyPresent("console\\/opt/a/qorvel"));
  EXPECT_TRUE(KeyPresent("console\\/opt/b/qorvel"));
  EXPECT_FALSE(KeyPresent("console\\/opt/c/qorvel"));
}

TEST_F(ProfileStore, KeyNamesCompareWithoutRegardToCaseAndEmptyKeysArePresent) {
  // A heading with no values under it, which still counts as a key.
  WriteText(StorePath(), std::string(kHeader) + "[hkey_current_user\\Console\\C:_Tools_X.EXE]\n");

  EXPECT_TRUE(KeyPresent("console\\c:_tools_x.exe"));
  EXPECT_FALSE(KeyPresent("console\\c:_tools_y.exe"));

  // Writing the same key in other letter case fills that section instead of adding one.
  ASSERT_TRUE(WriteKey("CONSOLE\\c:_tools_x.exe", 0, "terminal"));
  // The heading keeps the spelling it had in the file, not the one passed to WriteKey.
  EXPECT_EQ(StoreText(), std::string(kHeader) +
                             "[hkey_current_user\\Console\\C:_Tools_X.EXE]\n"
                             "\"insertmode\"=dword:00000000\n"
                             "\"facename\"=\"terminal\"\n");
}

// One file text before and after the key console\/bin/q is written with 0x8F and "terminal".
struct MergeCase {
  const char* what;
  std::string existing;
  std::string expected;
};

// GoogleTest finds this by the argument's namespace and prints the short description instead of
// the object's bytes.
void PrintTo(const MergeCase& merge, std::ostream* out) { *out << merge.what; }

class ProfileStoreMerge : public ProfileStore, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(ProfileStoreMerge, KeepsEveryOtherLineByteForByte) {
  SCOPED_TRACE(GetParam().what);
  WriteText(StorePath(), GetParam().existing);
  ASSERT_TRUE(WriteKey("console\\/bin/q", 0x8F, "terminal"));
  EXPECT_EQ(StoreText(), GetParam().expected);
}

// Lines the store must carry over untouched: a comment, escaped quotes, a hex value continued on a
// second line, a default value and text with trailing spaces. The last heading starts with a
// minus, so it deletes /bin/q and must not be taken for that key's section.
const std::string kOtherKeys =
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "; kept by hand\n"
    "[HKEY_CURRENT_USER\\console\\/bin/other]\n"
    "\"FaceName\"=\"Lucida \\\"Console\\\"\"\n"
    "\"blob\"=hex:01,02,\\\n"
    "  03,04\n"
    "@=\"default\"\n"
    "garbage that means nothing   \n"
    "\n"
    "[-HKEY_CURRENT_USER\\console\\/bin/q]\n";

// In the second case the old FACENAME value spans two lines, and both give way to the single new
// line, in the new spelling. insertmode is not there yet, so it goes after "odd line" but before
// the blank lines that part the section from the next. The insertmode of /bin/other stays 1, as it
// belongs to another key.
INSTANTIATE_TEST_SUITE_P(
    Files, ProfileStoreMerge,
    ::testing::Values(
        MergeCase{"other keys, unknown lines and a deletion stay; the key goes at the end",
                  kOtherKeys,
                  kOtherKeys + "\n"
                               "[HKEY_CURRENT_USER\\console\\/bin/q]\n"
                               "\"insertmode\"=dword:0000008f\n"
                               "\"facename\"=\"terminal\"\n"},
        MergeCase{"values present are replaced in place, new ones end the key's section",
                  "Windows Registry Editor Version 5.00\n"
                  "\n"
                  "[HKEY_CURRENT_USER\\console\\/bin/q]\n"
                  "\"FACENAME\"=hex(2):41,00,\\\n"
                  "  42,00\n"
                  "\"lang\"=\"7\"\n"
                  "odd line\n"
                  "\n"
                  "\n"
                  "[HKEY_CURRENT_USER\\console\\/bin/other]\n"
                  "\"insertmode\"=dword:00000001\n",
                  "Windows Registry Editor Version 5.00\n"
                  "\n"
                  "[HKEY_CURRENT_USER\\console\\/bin/q]\n"
                  "\"facename\"=\"terminal\"\n"
                  "\"lang\"=\"7\"\n"
                  "odd line\n"
                  "\"insertmode\"=dword:0000008f\n"
                  "\n"
                  "\n"
                  "[HKEY_CURRENT_USER\\console\\/bin/other]\n"
                  "\"insertmode\"=dword:00000001\n"},
        MergeCase{"CR LF files get CR LF lines",
                  "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\x]\r\n",
                  "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\x]\r\n"
                  "\r\n"
                  "[HKEY_CURRENT_USER\\console\\/bin/q]\r\n"
                  "\"insertmode\"=dword:0000008f\r\n"
                  "\"facename\"=\"terminal\"\r\n"},
        MergeCase{"a last line without its end gets one when the key follows it",
                  "[HKEY_CURRENT_USER\\console\\/bin/q]\n\"lang\"=\"0\"",
                  "[HKEY_CURRENT_USER\\console\\/bin/q]\n\"lang\"=\"0\"\n"
                  "\"insertmode\"=dword:0000008f\n"
                  "\"facename\"=\"terminal\"\n"},
        MergeCase{"a store that is not an export at all is kept too", "just text",
                  "just text\n"
                  "\n"
                  "[HKEY_CURRENT_USER\\console\\/bin/q]\n"
                  "\"insertmode\"=dword:0000008f\n"
                  "\"facename\"=\"terminal\"\n"}),
    [](const ::testing::TestParamInfo<MergeCase>& info) {
      // Test names may not hold the spaces and punctuation found in `what`, so the index is used.
      return "Case" + std::to_string(info.index);
    });

TEST_F(ProfileStore, EscapesQuotesAndBackslashesAndRefusesLineBreaks) {
  ASSERT_TRUE(store::CreateKey("console\\q"));
  EXPECT_TRUE(store::SetString("path \"a\"", "C:\\x\\"));
  EXPECT_FALSE(store::SetString("lang", "line\nbreak"));
  EXPECT_FALSE(store::SetDword("two\rlines", 1));
  // The refused values do not spoil the key: closing still succeeds and the accepted value is
  // kept.
  ASSERT_TRUE(store::CloseKey());
  ASSERT_TRUE(store::CreateKey("console\\q"));
  EXPECT_TRUE(store::SetString("PATH \"A\"", "D:\\"));  // the escaped name is found again
  ASSERT_TRUE(store::CloseKey());

  EXPECT_EQ(StoreText(), std::string(kHeader) +
                             "[HKEY_CURRENT_USER\\console\\q]\n"
                             "\"PATH \\\"A\\\"\"=\"D:\\\\\"\n");
}

TEST_F(ProfileStore, ALineBreakInAKeyNameCannotSplitItsSection) {
  // Written raw, the part after the line break would be a heading of its own and create the key b.
  // The store writes the break as %0A, which keeps it all on one line.
  const std::string key = "console\\/tmp/a\n[HKEY_CURRENT_USER\\b]";
  ASSERT_TRUE(WriteKey(key, 0, "terminal"));

  // The lookup has to encode the name as the write did, or the key would not be found again.
  EXPECT_TRUE(KeyPresent(key));
  EXPECT_FALSE(KeyPresent("b"));
  EXPECT_NE(StoreText().find("[HKEY_CURRENT_USER\\console\\/tmp/a%0A[HKEY_CURRENT_USER\\b]]\n"),
            std::string::npos);
}

TEST_F(ProfileStore, AStoreThatCannotBeReadOrWrittenGivesFalse) {
  // A directory where the file belongs: unreadable, and left as it is.
  fs::create_directories(StorePath());
  EXPECT_FALSE(KeyPresent("console\\q"));
  EXPECT_FALSE(WriteKey("console\\q", 0, "terminal"));
  // WriteKey has gone on to its remaining calls by now, so the first cause must outlast the
  // failures that follow from it.
  EXPECT_EQ(store::FailureReason(), "Is a directory");
  EXPECT_TRUE(fs::is_directory(StorePath()));

  // A FIFO there: never opened for a wait on a writer, and left as it is.
  fs::remove(StorePath());
  ASSERT_EQ(mkfifo(StorePath().c_str(), 0600), 0);
  EXPECT_FALSE(KeyPresent("console\\q"));
  EXPECT_FALSE(WriteKey("console\\q", 0, "terminal"));
  EXPECT_EQ(store::FailureReason(), "Not a regular file");
  EXPECT_EQ(fs::status(StorePath()).type(), fs::file_type::fifo);

  // A regular file where the directories should go: nothing can be created.
  WriteText(home_ / "file", "x");
  // The store would now lie below a regular file, where no directory can be made.
  setenv("XDG_CONFIG_HOME", (home_ / "file").c_str(), 1);
  EXPECT_FALSE(WriteKey("console\\q", 0, "terminal"));
  EXPECT_EQ(store::FailureReason(), "Not a directory");
  EXPECT_FALSE(KeyPresent("console\\q"));

  // Values without a created key go nowhere.
  EXPECT_FALSE(store::SetDword("insertmode", 0));
  EXPECT_FALSE(store::CloseKey());
}

TEST_F(ProfileStore, FallsBackToHomeWhenXdgConfigHomeIsUnsetOrRelative) {
  // Keeps the fallback inside the temporary folder, away from the user's own settings; savedHome_
  // restores it.
  setenv("HOME", home_.c_str(), 1);
  for (const char* xdg : {"", "relative/dir"}) {
    SCOPED_TRACE(xdg);
    setenv("XDG_CONFIG_HOME", xdg, 1);
    ASSERT_TRUE(WriteKey("console\\q", 0, "terminal"));
    EXPECT_TRUE(fs::is_regular_file(home_ / ".config" / "qorvel" / "console.reg"));
    // Without this the second round would find the file of the first and pass even if nothing had
    // been written.
    fs::remove_all(home_ / ".config");
  }
  // A relative value taken at its word would have left a directory under the current one.
  EXPECT_FALSE(fs::exists("relative"));
}

TEST_F(ProfileStore, ASymlinkedStoreIsWrittenThroughToItsTarget) {
  WriteText(home_ / "dotfiles" / "console.reg", std::string(kHeader) + "[HKEY_CURRENT_USER\\x]\n");
  fs::create_directories(StorePath().parent_path());
  fs::create_symlink(home_ / "dotfiles" / "console.reg", StorePath());

  ASSERT_TRUE(WriteKey("console\\q", 0, "terminal"));

  // Replacing the store by renaming a new file onto this path would turn the link into a plain
  // file.
  EXPECT_TRUE(fs::is_symlink(StorePath()));
  EXPECT_TRUE(KeyPresent("x"));
  EXPECT_TRUE(KeyPresent("console\\q"));
}

TEST_F(ProfileStore, ProgramsWritingAtOnceLoseNoKey) {
  constexpr int kWriters = 16;
  // Other keys make each rewrite take long enough for the writers to overlap.
  std::string others = kHeader;
  for (int i = 0; i < 20000; ++i)
    others += "[HKEY_CURRENT_USER\\other" + std::to_string(i) + "]\n\n";
  WriteText(StorePath(), others);
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < kWriters; ++i) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Every writer waits until the pipe closes, so they all read the store at once.
      close(start[1]);
      char byte;
      // Nothing is ever written to the pipe: read blocks until the last write end closes and then
      // returns 0.
      while (read(start[0], &byte, 1) > 0) {
      }
      // _exit skips destructors, so a child cannot delete the temporary folder that the parent and
      // the other writers still use.
      _exit(WriteKey("console\\/copy" + std::to_string(i), i, "terminal") ? 0 : 1);
    }
    children.push_back(pid);
  }
  close(start[0]);
  // Releases the children, which by now have all been forked.
  close(start[1]);
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int i = 0; i < kWriters; ++i) EXPECT_TRUE(KeyPresent("console\\/copy" + std::to_string(i)));
  const std::string text = StoreText();
  // The text from before must still open the file unchanged, so new sections can only follow it.
  EXPECT_EQ(text.rfind(others, 0), 0u);
  // A new section has one '[', in its heading, so 16 writers add exactly 16; a lost or doubled key
  // changes the count.
  EXPECT_EQ(std::count(text.begin() + others.size(), text.end(), '['), kWriters);
}

}  // namespace
}  // namespace qorvel
