#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console.hpp"
#include "platform/console/terminal.hpp"
#include "shell/tool_state.hpp"
#include "support/screen_text.hpp"
#include "support/scripted_terminal.hpp"
#include "support/temp_folder.hpp"

namespace qorvel::testing {

/// Builds the keys of a session. Command(entry) moves the menu highlight from where the
/// script last left it (entry 1 at start) to `entry` and presses Enter.
class KeyScript {
 public:
  KeyScript& Type(std::string_view text);
  KeyScript& Enter();
  KeyScript& KeypadEnter();
  KeyScript& Esc();
  KeyScript& Up(int times = 1);
  KeyScript& Down(int times = 1);
  KeyScript& PageUp(int times = 1);
  KeyScript& PageDown(int times = 1);
  KeyScript& Key(uint8_t code, bool twoPart = false);
  KeyScript& Command(int entry);
  /// Command(1) and the typed name: opens a source.
  KeyScript& Open(std::string_view name) { return Command(1).Type(name).Enter(); }

  const std::vector<qorvel::Key>& keys() const { return keys_; }

 private:
  std::vector<qorvel::Key> keys_;
  int selected_ = 1;
};

/// The menu entries by their labels.
namespace entry {
inline constexpr int kOpenFile = 1;
inline constexpr int kClose = 2;
inline constexpr int kSave = 3;
inline constexpr int kSaveAs = 4;
inline constexpr int kList = 5;
inline constexpr int kSplit = 6;
inline constexpr int kChangeOrder = 7;
inline constexpr int kDelete = 8;
inline constexpr int kExit = 9;
}  // namespace entry

struct SessionResult {
  int exitCode = -1;
  std::string afterword;
  bool ended = false;         ///< the program ended (ProgramEnd)
  bool scriptRanOut = false;  ///< the program wanted more keys than the script had
};

/// A whole program run in a temporary working directory of its own, with the console
/// profile present, through the scripted device.
class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  /// Runs the program from start-up until it ends or the keys run out.
  SessionResult Run(const KeyScript& script);

  void WriteFile(const std::string& name, std::string_view bytes) const;
  std::string ReadFile(const std::string& name) const;
  bool Exists(const std::string& name) const;
  /// Names of the files in the working directory, sorted.
  std::vector<std::string> Files() const;
  const std::filesystem::path& directory() const { return folder_.path(); }

  ToolState& state() { return *state_; }
  Console& console() { return *console_; }
  ScriptedTerminal& terminal() { return *terminal_; }
  const Screen& screen() const { return console_->screen(); }
  const std::vector<PauseRecord>& pauses() const { return terminal_->pauses(); }
  /// The first pause at which row `row` contained `text`; null when there is none.
  const PauseRecord* FindPause(std::string_view text, int row) const;

  /// Prepares a fresh state, console and device for running commands directly.
  void Prepare(const KeyScript& script = {});

 private:
  TempFolder folder_;               ///< holds "config" and "work"
  std::optional<InFolder> inWork_;  ///< "work" is the current directory
  std::unique_ptr<ScriptedTerminal> terminal_;
  std::unique_ptr<Console> console_;
  std::unique_ptr<ToolState> state_;
};

/// Sets an environment variable for this process (value "" unsets it where possible).
void SetEnvironment(const std::string& name, const std::string& value);

/// Makes the console profile of this executable present in the current store.
void MakeConsoleProfilePresent();

}  // namespace qorvel::testing
