/*
 * Checks the store where it is a text file: one line per value, with the key, the value's name and
 * the value parted by tabs. A test points the environment at a temporary directory, fills the file
 * through WriteText or the store itself, then compares the answers of WriteProfile and HasProfile
 * with the bytes read back. The environment belongs to the whole process, so the fixture saves the
 * variables before SetUp changes them and restores them on destruction. Beyond the format, the
 * tests cover refused input, unusable paths, symbolic links and processes writing at once.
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
    // An unset variable leaves value_ empty, which differs from one set to "". The text is copied
    // because a later setenv may invalidate the pointer getenv gave.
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
  // Not copied, so the name must outlive this object; the fixture passes string literals.
  const char* name_;
  std::optional<std::string> value_;
};

std::string ReadText(const fs::path& path) {
  // A missing file gives an empty string, the same as an empty file. Binary mode keeps CR LF
  // visible to the comparisons.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  // Replaces earlier content. The temporary stream closes at the end of the statement, so the
  // bytes are in the file before the caller goes on.
  std::ofstream(path, std::ios::binary) << text;
}

/// Each test gets its own XDG_CONFIG_HOME, so the store is <temporary>/qorvel/console-profile.
class ProfileStore : public ::testing::Test {
 protected:
  void SetUp() override { setenv("XDG_CONFIG_HOME", home_.c_str(), 1); }

  // Built from home_, not from the environment, so it keeps naming the same file after a test
  // changes XDG_CONFIG_HOME.
  fs::path StorePath() const { return home_ / "qorvel" / "console-profile"; }
  std::string StoreText() const { return ReadText(StorePath()); }

  // Members are initialised in this order and before SetUp runs: the variables are saved while
  // still untouched, and folder_ exists before home_ takes its path.
  SavedVariable savedXdg_{"XDG_CONFIG_HOME"};
  SavedVariable savedHome_{"HOME"};
  testing::TempFolder folder_{"qorvel-store-"};
  const fs::path home_ = folder_.path();
};

// The values reach the edges of the format: the largest 32-bit number, and a text with spaces,
// quotes and a backslash.
constexpr store::ProfileValue kValues[] = {
    store::NumberValue("screenbuffersize", 0x00190050),
    store::NumberValue("popupcolors", 0xFFFFFFFF),
    store::TextValue("facename", "Lucida \"Console\" \\ 1"),
};

bool WriteKey(std::string_view key) { return store::WriteProfile(key, kValues); }
bool KeyPresent(std::string_view key) { return store::HasProfile(key, kValues); }

/// The lines WriteKey gives `fileKey`.
std::string LinesOf(const std::string& fileKey) {
  // Numbers are written in decimal: 0x00190050 is 25 * 65536 + 80 = 1638480. Quotes and
  // backslashes in a text stand unescaped.
  return fileKey + "\tscreenbuffersize\t1638480\n" + fileKey + "\tpopupcolors\t4294967295\n" +
         fileKey + "\tfacename\tLucida \"Console\" \\ 1\n";
}

TEST_F(ProfileStore, WritesOneLineForEachValueAndFindsTheProfileAgain) {
  EXPECT_FALSE(KeyPresent("console\\C:_x_y.exe"));  // no file yet

  ASSERT_TRUE(WriteKey("console\\C:_x_y.exe"));

  EXPECT_EQ(StoreText(), LinesOf("console\\C:_x_y.exe"));
  EXPECT_TRUE(KeyPresent("console\\C:_x_y.exe"));
  EXPECT_TRUE(KeyPresent("CONSOLE\\c:_X_Y.EXE")) << "keys compare without regard to case";
  // One letter short: a key must match whole, not as a prefix.
  EXPECT_FALSE(KeyPresent("console\\C:_x_y.ex"));
  // The store creates its directory for the owner alone (0700). The mask leaves out bits beyond
  // the nine permission bits, such as an inherited set-group-ID.
  EXPECT_EQ(fs::status(home_ / "qorvel").permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(ProfileStore, WritingAKeyReplacesItsLinesAndKeepsEveryOtherLineByteForByte) {
  const std::string others =
      "console\\/opt/b/qorvel\tfacename\tb\r\n"
      "a line of no key\n"
      "\n"
      "console\\/opt/c/qorvel\tscreenbuffersize\tnot a number\n";
  // The key's old lines stand on both sides of the others: one in capitals, one under a name
  // WriteKey also writes, and a last one with neither value nor line feed. All three must go, and
  // the new lines follow what is kept.
  WriteText(StorePath(), "CONSOLE\\/OPT/A/QORVEL\tlang\t7\n" + others +
                             "console\\/opt/a/qorvel\tfacename\told\n"
                             "console\\/opt/a/qorvel\tbroken");

  ASSERT_TRUE(WriteKey("console\\/opt/a/qorvel"));

  EXPECT_EQ(StoreText(), others + LinesOf("console\\/opt/a/qorvel"));
  EXPECT_TRUE(KeyPresent("console\\/opt/a/qorvel"));
  EXPECT_FALSE(KeyPresent("console\\/opt/b/qorvel")) << "it holds one value of three";
  EXPECT_FALSE(KeyPresent("console\\/opt/c/qorvel"));
}

struct ReadCase {
  const char* what;
  std::string lines;  ///< the lines of the key "k", each ending in a line feed
  bool present;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in ReadCase's namespace;
// failures then show the case's description.
void PrintTo(const ReadCase& read, std::ostream* out) { *out << read.what; }

class ProfileStoreRead : public ProfileStore, public ::testing::WithParamInterface<ReadCase> {};

// A profile counts only when every value reads as its kind: a line that cannot be read
// makes it missing, so the next start writes it again, and nothing in it is trusted.
TEST_P(ProfileStoreRead, CountsAProfileOnlyWhenEveryValueReads) {
  // The lines put first belong to no key or to another one. Neither is readable as a profile
  // value, yet they must not spoil the answer for "k".
  WriteText(StorePath(), "other\tscreenbuffersize\tx\nno tab here\n" + GetParam().lines);
  EXPECT_EQ(KeyPresent("k"), GetParam().present);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ProfileStoreRead,
    ::testing::Values(
        ReadCase{"all three", "k\tscreenbuffersize\t0\nk\tpopupcolors\t143\nk\tfacename\t\n", true},
        ReadCase{"CR LF ends, other names and letter case",
                 "K\tFaceName\tterminal\r\nk\tlang\t0\r\nk\tscreenbuffersize\t007\r\n"
                 "k\tpopupcolors\t4294967295\r\n",
                 true},
        ReadCase{"a value missing", "k\tscreenbuffersize\t0\nk\tfacename\tterminal\n", false},
        ReadCase{"a number past 32 bits",
                 "k\tscreenbuffersize\t0\nk\tpopupcolors\t4294967296\nk\tfacename\tt\n", false},
        ReadCase{"a number with a sign",
                 "k\tscreenbuffersize\t-1\nk\tpopupcolors\t1\nk\tfacename\tt\n", false},
        ReadCase{"an empty number", "k\tscreenbuffersize\t\nk\tpopupcolors\t1\nk\tfacename\tt\n",
                 false},
        ReadCase{"a text with a tab",
                 "k\tscreenbuffersize\t1\nk\tpopupcolors\t1\nk\tfacename\tt\tu\n", false},
        ReadCase{"a line of the key without its value",
                 "k\tscreenbuffersize\t1\nk\tpopupcolors\t1\nk\tfacename\tt\nk\tlang\n", false},
        ReadCase{"a later line that does not read",
                 "k\tscreenbuffersize\t1\nk\tpopupcolors\t1\nk\tfacename\tt\n"
                 "k\tpopupcolors\t0x8f\n",
                 false}),
    [](const ::testing::TestParamInfo<ReadCase>& info) {
      // Test names may hold only letters and digits here, and `what` has spaces and commas, so the
      // index names the case.
      return "Case" + std::to_string(info.index);
    });

TEST_F(ProfileStore, TheRegistryExportOfEarlierVersionsIsNeitherReadNorChanged) {
  const std::string old =
      "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\console\\q]\n";
  WriteText(home_ / "qorvel" / "console.reg", old);

  EXPECT_FALSE(KeyPresent("console\\q"));
  ASSERT_TRUE(WriteKey("console\\q"));

  EXPECT_EQ(ReadText(home_ / "qorvel" / "console.reg"), old);
  EXPECT_EQ(StoreText(), LinesOf("console\\q"));
}

TEST_F(ProfileStore, ControlBytesInAKeyCannotSplitItsLine) {
  const std::string broken = "console\\/tmp/a\nk\tfacename\tx";
  const std::string spelled = "console\\/tmp/a%0Ak%09facename%09x";
  ASSERT_TRUE(WriteKey(broken));

  // The line feed becomes %0A and each tab %09, so the key stays in one field and gives exactly
  // three lines.
  EXPECT_EQ(StoreText(), LinesOf("console\\/tmp/a%0Ak%09facename%09x"));
  EXPECT_TRUE(KeyPresent(broken));
  EXPECT_FALSE(KeyPresent("k"));
  EXPECT_FALSE(KeyPresent(spelled)) << "a key that spells the escapes is another key";
  ASSERT_TRUE(WriteKey(spelled));
  // Asked again after the second write: had both keys been stored under one spelling, that write
  // would have replaced these lines.
  EXPECT_TRUE(KeyPresent(broken));
}

TEST_F(ProfileStore, RefusesATabOrALineBreakInANameOrAText) {
  for (const store::ProfileValue& value :
       {store::TextValue("facename", "a\tb"), store::TextValue("lang", "line\nbreak"),
        store::NumberValue("two\rlines", 1), store::NumberValue("a\tb", 1)}) {
    // The span views the single loop element without copying it. The four values put a tab or a
    // line break once each in a text and in a name.
    EXPECT_FALSE(store::WriteProfile("console\\q", std::span(&value, 1)));
    EXPECT_EQ(store::FailureReason(), "Tab or line break in a value name or text");
  }
  // Refusal comes before anything is created, so not even an empty store is left.
  EXPECT_FALSE(fs::exists(StorePath()));
}

TEST_F(ProfileStore, AStoreThatCannotBeReadOrWrittenGivesFalse) {
  // A directory where the file belongs: unreadable, and left as it is.
  fs::create_directories(StorePath());
  EXPECT_FALSE(KeyPresent("console\\q"));
  EXPECT_FALSE(WriteKey("console\\q"));
  EXPECT_EQ(store::FailureReason(), "Is a directory");
  EXPECT_TRUE(fs::is_directory(StorePath()));

  // A FIFO there: never opened for a wait on a writer, and left as it is.
  fs::remove(StorePath());
  ASSERT_EQ(mkfifo(StorePath().c_str(), 0600), 0);
  EXPECT_FALSE(KeyPresent("console\\q"));
  EXPECT_FALSE(WriteKey("console\\q"));
  EXPECT_EQ(store::FailureReason(), "Not a regular file");
  EXPECT_EQ(fs::status(StorePath()).type(), fs::file_type::fifo);

  // A regular file where the directories should go: nothing can be created.
  WriteText(home_ / "file", "x");
  // The store would now lie below a regular file, so creating its directory fails. StorePath()
  // still names the FIFO and is not what these calls look at.
  setenv("XDG_CONFIG_HOME", (home_ / "file").c_str(), 1);
  EXPECT_FALSE(WriteKey("console\\q"));
  EXPECT_EQ(store::FailureReason(), "Not a directory");
  EXPECT_FALSE(KeyPresent("console\\q"));
}

TEST_F(ProfileStore, FallsBackToHomeWhenXdgConfigHomeIsUnsetOrRelative) {
  setenv("HOME", home_.c_str(), 1);
  for (const char* xdg : {"", "relative/dir"}) {
    SCOPED_TRACE(xdg);
    setenv("XDG_CONFIG_HOME", xdg, 1);
    ASSERT_TRUE(WriteKey("console\\q"));
    EXPECT_TRUE(fs::is_regular_file(home_ / ".config" / "qorvel" / "console-profile"));
    // Without this the second round would find the first round's file and pass even if it wrote
    // elsewhere.
    fs::remove_all(home_ / ".config");
  }
  EXPECT_FALSE(fs::exists("relative"));
}

TEST_F(ProfileStore, ASymlinkedStoreIsWrittenThroughToItsTarget) {
  WriteText(home_ / "dotfiles" / "console-profile", LinesOf("x"));
  fs::create_directories(StorePath().parent_path());
  fs::create_symlink(home_ / "dotfiles" / "console-profile", StorePath());

  ASSERT_TRUE(WriteKey("console\\q"));

  // A store that renamed a new file over the path would have replaced the link itself; "x" below
  // shows that the target's content was kept.
  EXPECT_TRUE(fs::is_symlink(StorePath()));
  EXPECT_TRUE(KeyPresent("x"));
  EXPECT_TRUE(KeyPresent("console\\q"));
}

TEST_F(ProfileStore, ProgramsWritingAtOnceLoseNoKey) {
  constexpr int kWriters = 16;
  // Other keys make each rewrite take long enough for the writers to overlap.
  std::string others;
  for (int i = 0; i < 20000; ++i) others += LinesOf("other" + std::to_string(i));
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
      // read gives 0 only once every write end is closed. Hence each child closes its inherited
      // copy first, and the parent closes its own after the last fork.
      while (read(start[0], &byte, 1) > 0) {
      }
      // _exit skips exit handlers and the flushing of buffers copied from the parent, and keeps
      // the child from running on into the test. Status 0 reports a successful write.
      _exit(WriteKey("console\\/copy" + std::to_string(i)) ? 0 : 1);
    }
    children.push_back(pid);
  }
  close(start[0]);
  // Closes the last write end, which releases all the waiting children together.
  close(start[1]);
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // WEXITSTATUS means something only after a normal exit, so WIFEXITED is asked first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int i = 0; i < kWriters; ++i) EXPECT_TRUE(KeyPresent("console\\/copy" + std::to_string(i)));
  const std::string text = StoreText();
  // Searching back from position 0 can match only there, so this asks whether the text begins with
  // the old lines.
  EXPECT_EQ(text.rfind(others, 0), 0u);
  // Each of the 16 writers adds three lines, so 48 line feeds must follow the old content; a lost
  // update would leave fewer.
  EXPECT_EQ(std::count(text.begin() + others.size(), text.end(), '\n'), 3 * kWriters);
}

}  // namespace
}  // namespace qorvel
