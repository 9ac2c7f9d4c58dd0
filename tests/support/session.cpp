/*
 * Builds key scripts and plays them through the whole program in a temporary folder. A KeyScript
 * collects keys, Run hands them to a new ScriptedTerminal, and RunTool works on a new state and
 * console until an exception ends it. State, screen and pauses stay readable until the next
 * Prepare or Run, while the files written to the folder carry over from one run to the next.
 */
#include "support/session.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/host.hpp"
#include "platform/profile_store.hpp"
#include "platform/runtime_error.hpp"
#include "platform/work_file_hold.hpp"
#include "shell/console_profile.hpp"
#include "shell/startup.hpp"

namespace qorvel::testing {

// ---------------------------------------------------------------------------------------------
// KeyScript

KeyScript& KeyScript::Type(std::string_view text) {
  for (char c : text) keys_.push_back({static_cast<uint8_t>(c), false});
  return *this;
}

KeyScript& KeyScript::Enter() { return Key(keys::kEnter); }
KeyScript& KeyScript::KeypadEnter() { return Key(keys::kKeypadEnter, true); }
KeyScript& KeyScript::Esc() { return Key(keys::kEsc); }

KeyScript& KeyScript::Up(int times) {
  for (int i = 0; i < times; ++i) Key(keys::kUp, true);
  return *this;
}

KeyScript& KeyScript::Down(int times) {
  for (int i = 0; i < times; ++i) Key(keys::kDown, true);
  return *this;
}

KeyScript& KeyScript::PageUp(int times) {
  for (int i = 0; i < times; ++i) Key(keys::kPageUp, true);
  return *this;
}

KeyScript& KeyScript::PageDown(int times) {
  for (int i = 0; i < times; ++i) Key(keys::kPageDown, true);
  return *this;
}

KeyScript& KeyScript::Key(uint8_t code, bool twoPart) {
  keys_.push_back({code, twoPart});
  return *this;
}

// Only this method updates the remembered entry: after Command(5), Command(7) sends two Downs and
// Enter. Up and Down sent in between are not counted, which suits keys that move a texture
// highlight but would put the script out of step if they moved the menu's.
KeyScript& KeyScript::Command(int entry) {
  if (entry > selected_) Down(entry - selected_);
  if (entry < selected_) Up(selected_ - entry);
  selected_ = entry;
  return Enter();
}

// ---------------------------------------------------------------------------------------------
// Environment

void SetEnvironment(const std::string& name, const std::string& value) {
  // putenv keeps the pointer, so the strings live as long as the process.
  static std::set<std::string> entries;
  // Set nodes never move, so the pointer stays valid as entries are added; setting the same pair
  // again reuses its string.
  const auto& entry = *entries.insert(name + "=" + value).first;
  putenv(const_cast<char*>(entry.c_str()));
}

void MakeConsoleProfilePresent() {
  std::string key = "console\\";
  std::string path(ExecutablePath().view());
  // Leaves the backslash after "console" as the only one in the key.
  std::replace(path.begin(), path.end(), '\\', '_');
  key += path;
  if (key.size() > kLineCapacity) key.resize(kLineCapacity);
  if (!profile_store::HasProfile(key, kDefaultConsoleProfile)) {
    profile_store::WriteProfile(key, kDefaultConsoleProfile);
  }
}

// ---------------------------------------------------------------------------------------------
// Session

Session::Session() {
  // "config" lies beside "work", not in it, so Files() does not list it.
  std::filesystem::create_directory(folder_.path() / "config");
  SetEnvironment("XDG_CONFIG_HOME", (folder_.path() / "config").string());
  std::filesystem::create_directory(folder_.path() / "work");
  inWork_.emplace(folder_.path() / "work");
  MakeConsoleProfilePresent();
  Prepare();
}

// After this body the members go in reverse order: inWork_ leaves "work" before folder_ removes
// it.
Session::~Session() {
  state_.reset();          // releases every file the run still holds
  ReleaseWorkFileHolds();  // a held file could not be removed with the folder on every host
}

void Session::Prepare(const KeyScript& script) {
  // The old state goes first, while the console and terminal it ran with still exist.
  state_.reset();
  ReleaseWorkFileHolds();
  terminal_ = std::make_unique<ScriptedTerminal>(script.keys());
  console_ = std::make_unique<Console>(*terminal_);
  state_ = std::make_unique<ToolState>();
}

// Exceptions other than these two pass on to the test. If RunTool simply returns, both flags stay
// false and the exit code stays -1.
SessionResult Session::Run(const KeyScript& script) {
  Prepare(script);
  SessionResult result;
  try {
    RunTool(*state_, *console_);
  } catch (const ProgramEnd& end) {
    result.ended = true;
    result.exitCode = end.exitCode;
    result.afterword = end.afterword;
  } catch (const ScriptExhausted&) {
    result.scriptRanOut = true;
  }
  return result;
}

void Session::WriteFile(const std::string& name, std::string_view bytes) const {
  // Binary mode keeps CR LF as given on every host.
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A missing file reads as an empty string, like an empty one; Exists tells them apart.
std::string Session::ReadFile(const std::string& name) const {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool Session::Exists(const std::string& name) const {
  std::error_code error;
  return std::filesystem::exists(name, error);
}

std::vector<std::string> Session::Files() const { return EntryNames("."); }

// The pointer leads into the terminal's own records, so it is invalid after the next Run or
// Prepare.
const PauseRecord* Session::FindPause(std::string_view text, int row) const {
  for (const auto& pause : terminal_->pauses()) {
    if (RowText(pause.screen, row).find(text) != std::string::npos) return &pause;
  }
  return nullptr;
}

}  // namespace qorvel::testing
