/*
 * Runs the start-up profile step on a scripted terminal and checks three results together: whether
 * it throws ProgramEnd, the screen recorded at its pause, and the bytes of the store under
 * XDG_CONFIG_HOME. The fixture points that variable at a temporary folder. Restart swaps the
 * terminal and console while the folder stays, so a later Ensure sees what an earlier one stored.
 * The last two tests go through a whole Session to show where the step falls in start-up.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host.hpp"
#include "platform/runtime_error.hpp"
#include "shell/console_profile.hpp"
#include "support/screen_text.hpp"
#include "support/scripted_terminal.hpp"
#include "support/session.hpp"
#include "support/temp_folder.hpp"

namespace qorvel {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedTerminal;

constexpr const char* kMissingLine =
    "No window/language data found in system registry for this image path.";
constexpr const char* kWrittenLine = "Writing default entries... done. Please restart the program.";

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/// The key this executable's profile has in the store.
std::string ProfileKey() {
  std::string path(ExecutablePath().view());
  // Replaced before the prefix goes on, so the one backslash left in the key is the one after
  // "console": /opt/a\b gives console\/opt/a_b.
  std::replace(path.begin(), path.end(), '\\', '_');
  return "console\\" + path;
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

/// The profile lines the program writes under `key`.
std::string ProfileLines(const std::string& key) {
  // The order counts: the first-run test compares the whole store byte for byte, and withoutLang
  // relies on lang coming last.
  std::string lines;
  for (const char* value :
       {"insertmode\t0", "historynodup\t0", "screenbuffersize\t1638480", "windowposition\t1310740",
        "fontsize\t1179658", "fontfamily\t48", "fontweight\t400", "popupcolors\t143",
        "facename\tterminal", "lang\t0"}) {
    lines += key + "\t" + value + "\n";
  }
  return lines;
}

/// A console on the scripted device, with XDG_CONFIG_HOME pointing at a fresh directory
/// for the test's length.
class ConsoleProfile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied into a string because the setenv that follows may invalidate the pointer getenv gave.
    // An unset variable leaves savedXdg_ empty, which TearDown tells apart from one set to an
    // empty value.
    if (const char* value = std::getenv("XDG_CONFIG_HOME")) savedXdg_ = value;
    setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
    Restart();
  }
  void TearDown() override {
    if (savedXdg_) {
      setenv("XDG_CONFIG_HOME", savedXdg_->c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
  }

  /// A fresh program run: new device and console.
  void Restart() {
    terminal_ = std::make_unique<ScriptedTerminal>();
    console_ = std::make_unique<Console>(*terminal_);
  }

  /// Runs the profile step; the ProgramEnd it threw, if any.
  std::optional<ProgramEnd> Ensure() {
    try {
      // Only ProgramEnd is turned into a value; another exception leaves Ensure and fails the
      // test.
      EnsureConsoleProfile(*console_);
    } catch (const ProgramEnd& end) {
      return end;
    }
    return std::nullopt;
  }

  fs::path StorePath() const { return home_ / "qorvel" / "console-profile"; }

  void WriteStore(const std::string& text) const {
    fs::create_directories(StorePath().parent_path());
    // The unnamed stream closes at the end of this statement, so the text is in the file before
    // the step reads it.
    std::ofstream(StorePath(), std::ios::binary) << text;
  }

  std::optional<std::string> savedXdg_;
  testing::TempFolder folder_{"qorvel-profile-"};
  // Initialised from folder_, so it must stay declared after it.
  const fs::path home_ = folder_.path();
  std::unique_ptr<ScriptedTerminal> terminal_;
  std::unique_ptr<Console> console_;
};

TEST_F(ConsoleProfile, FirstRunWritesTheTenValuesAsksForARestartAndEnds) {
  const auto end = Ensure();

  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->exitCode, 0);
  EXPECT_EQ(end->afterword, std::string(kMissingLine) + "\n" + kWrittenLine + "\n");

  ASSERT_EQ(terminal_->pauses().size(), 1u);
  EXPECT_EQ(terminal_->pauses()[0].milliseconds, 2000);
  const Screen& shown = terminal_->pauses()[0].screen;
  EXPECT_EQ(testing::TrimmedRow(shown, 1), kMissingLine);
  // The span starts at column 1 of row 1 and is 69 cells long, the length of kMissingLine; the 60
  // below is that of kWrittenLine.
  EXPECT_TRUE(testing::SpanHasColours(shown, 1, 1, 69, 12, 0));
  EXPECT_EQ(testing::TrimmedRow(shown, 2), kWrittenLine);
  EXPECT_TRUE(testing::SpanHasColours(shown, 1, 2, 60, 15, 0));

  EXPECT_EQ(ReadText(StorePath()), ProfileLines(ProfileKey()));
}

TEST_F(ConsoleProfile, SecondRunFindsTheProfileAndGoesOn) {
  ASSERT_TRUE(Ensure().has_value());
  const std::string written = ReadText(StorePath());

  Restart();
  EXPECT_FALSE(Ensure().has_value());

  EXPECT_TRUE(terminal_->pauses().empty());
  EXPECT_EQ(testing::TrimmedRow(console_->screen(), 1), "");
  EXPECT_EQ(ReadText(StorePath()), written);
}

TEST_F(ConsoleProfile, AProfileOfAnyLetterCaseIsLeftAloneWhateverItHolds) {
  std::string other = ProfileLines(Upper(ProfileKey()));
  other.replace(other.find("\t1638480"), 8, "\t65537");
  for (const std::string& store : {ProfileLines(Upper(ProfileKey())), other}) {
    SCOPED_TRACE(store);
    WriteStore(store);
    Restart();
    EXPECT_FALSE(Ensure().has_value());
    EXPECT_TRUE(terminal_->pauses().empty());
    EXPECT_EQ(ReadText(StorePath()), store);
  }
}

TEST_F(ConsoleProfile, AProfileThatDoesNotReadIsWrittenAgain) {
  const std::string otherKey = "console\\/elsewhere/qorvel\tlang\t0\n";
  std::string unreadable = ProfileLines(ProfileKey());
  // 0x8F is 143 in hexadecimal, so it is the notation and not the value that keeps the line from
  // being read.
  unreadable.replace(unreadable.find("\t143"), 4, "\t0x8F");
  std::string withoutLang = ProfileLines(ProfileKey());
  withoutLang.resize(withoutLang.find(ProfileKey() + "\tlang"));
  for (const std::string& lines : {unreadable, withoutLang, ProfileKey() + "\tinsertmode\n"}) {
    SCOPED_TRACE(lines);
    WriteStore(otherKey + lines);
    Restart();
    EXPECT_TRUE(Ensure().has_value());
    // The other executable's line keeps its place in front, while this key's lines are replaced
    // and not added to: no earlier line may remain.
    EXPECT_EQ(ReadText(StorePath()), otherKey + ProfileLines(ProfileKey()));
  }
}

TEST_F(ConsoleProfile, TheFirstStartAfterTheRegistryExportWritesTheProfileOnceMore) {
  // This key stands in console.reg with a value, yet the first run must still write and end, so a
  // profile there does not count as found.
  const std::string old = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\" +
                          ProfileKey() + "]\n\"insertmode\"=dword:00000000\n";
  fs::create_directories(home_ / "qorvel");
  std::ofstream(home_ / "qorvel" / "console.reg", std::ios::binary) << old;

  EXPECT_TRUE(Ensure().has_value());
  Restart();
  EXPECT_FALSE(Ensure().has_value());
  EXPECT_EQ(ReadText(home_ / "qorvel" / "console.reg"), old) << "left alone";
}

/// A store that cannot be written, made by `make` in the test's config home.
struct UnwritableStore {
  const char* what;
  void (*make)(const fs::path& home);
  const char* reason;
};

const UnwritableStore kUnwritableStores[] = {
    {"a regular file where the folders belong",
     [](const fs::path& home) {
       std::ofstream(home / "file") << "x";
       setenv("XDG_CONFIG_HOME", (home / "file").c_str(), 1);
     },
     "Not a directory"},
    {"a directory named console-profile",
     [](const fs::path& home) { fs::create_directories(home / "qorvel" / "console-profile"); },
     "Is a directory"},
    {"a FIFO named console-profile",
     [](const fs::path& home) {
       fs::create_directories(home / "qorvel");
       // ASSERT_EQ needs a function returning void, and its failure leaves just this lambda.
       // mkfifo fails on an existing name, hence the clean-up at the top of the test's loop.
       ASSERT_EQ(mkfifo((home / "qorvel" / "console-profile").c_str(), 0600), 0);
     },
     "Not a regular file"},
};

TEST_F(ConsoleProfile, AStoreThatCannotBeWrittenIsReportedAndStartUpGoesOn) {
  for (const UnwritableStore& store : kUnwritableStores) {
    SCOPED_TRACE(store.what);
    // Undoes the case before: the first one redirects the variable to a file, and the second
    // leaves a directory where the third needs a free name. Removing what is absent is no error.
    setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
    fs::remove_all(home_ / "qorvel");
    fs::remove(home_ / "file");
    store.make(home_);
    Restart();

    EXPECT_FALSE(Ensure().has_value());

    ASSERT_EQ(terminal_->pauses().size(), 1u);
    EXPECT_EQ(terminal_->pauses()[0].milliseconds, 2000);
    const Screen& shown = terminal_->pauses()[0].screen;
    EXPECT_EQ(testing::TrimmedRow(shown, 1), kMissingLine);
    const std::string failed = std::string("failed: ") + store.reason + ".";
    EXPECT_EQ(testing::TrimmedRow(shown, 2), "Writing default entries... " + failed);
    // The first 27 cells are "Writing default entries... " with its last space, so the failure
    // text starts at column 28. For "Is a directory" that text is 23 characters long and covers
    // columns 28 to 50.
    EXPECT_TRUE(testing::SpanHasColours(shown, 1, 2, 27, 15, 0));
    EXPECT_TRUE(testing::SpanHasColours(shown, 28, 2, static_cast<int>(failed.size()), 12, 0));
  }
  // Looks at what the last table entry left, so the FIFO case must stay last. It must still be a
  // FIFO, and alone in its folder: the failed write may leave no extra file.
  EXPECT_EQ(fs::status(home_ / "qorvel" / "console-profile").type(), fs::file_type::fifo);
  EXPECT_EQ(std::distance(fs::directory_iterator(home_ / "qorvel"), fs::directory_iterator()), 1);
}

TEST(ConsoleProfileStartUp, FirstStartEndsBeforeTheMainScreenAndTheNextReachesIt) {
  testing::Session session;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  ASSERT_NE(config, nullptr);
  fs::remove(fs::path(config) / "qorvel" / "console-profile");

  const auto first = session.Run(testing::KeyScript().Esc());
  EXPECT_TRUE(first.ended);
  EXPECT_EQ(first.exitCode, 0);
  EXPECT_NE(first.afterword.find(kWrittenLine), std::string::npos);
  ASSERT_EQ(session.pauses().size(), 2u);
  EXPECT_EQ(session.pauses()[0].milliseconds, 500);
  EXPECT_EQ(session.pauses()[1].milliseconds, 2000);
  EXPECT_EQ(session.terminal().keysLeft(), 1u);  // Esc was never read

  // The next start waits for keys on the main screen.
  const auto second = session.Run(testing::KeyScript());
  EXPECT_TRUE(second.scriptRanOut);
  EXPECT_EQ(testing::TextAt(session.screen(), 30, 5, 14), "Textures list:");
}

TEST(ConsoleProfileStartUp, AStoreThatCannotBeWrittenStillReachesTheMainScreen) {
  testing::Session session;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  ASSERT_NE(config, nullptr);
  const fs::path store = fs::path(config) / "qorvel" / "console-profile";
  // A file left at this path would make create_directories fail, so it goes first.
  fs::remove(store);
  fs::create_directories(store);

  const auto run = session.Run(testing::KeyScript());
  // Done before the checks, since a failing ASSERT returns at once and would leave the directory
  // behind. remove takes only an empty directory, so it throws if something was put inside.
  fs::remove(store);

  EXPECT_TRUE(run.scriptRanOut);
  ASSERT_EQ(session.pauses().size(), 2u);
  EXPECT_EQ(session.pauses()[1].milliseconds, 2000);
  EXPECT_EQ(testing::TextAt(session.screen(), 30, 5, 14), "Textures list:");
}

}  // namespace
}  // namespace qorvel
