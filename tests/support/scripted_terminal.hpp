#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/console/screen.hpp"
#include "platform/console/terminal.hpp"

namespace qorvel::testing {

/// Thrown by ScriptedTerminal::ReadKey when every scripted key has been read, so a
/// session that waits for more input fails instead of hanging.
struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("the key script ran out") {}
};

/// A pause as the program made it, with the screen as it stood when the pause began.
struct PauseRecord {
  int milliseconds = 0;
  Screen screen;
};

/// A test device: keys come from a list, pauses are recorded instead of slept, and the
/// last screen presented can be read.
class ScriptedTerminal : public Terminal {
 public:
  explicit ScriptedTerminal(std::vector<Key> keys = {}) : keys_(std::move(keys)) {}

  void Present(const Screen& screen) override {
    presented_ = screen;
    ++presentCount_;
    if (atPresent_ && when_(screen)) std::exchange(atPresent_, nullptr)();
  }
  Key ReadKey() override {
    if (next_ >= keys_.size()) throw ScriptExhausted();
    return keys_[next_++];
  }
  void Sleep(int milliseconds) override {
    pauses_.push_back({milliseconds, presented_});
    clock_ += milliseconds;
  }
  int64_t NowMilliseconds() override { return clock_ += tick_; }

  void AddKeys(const std::vector<Key>& keys) {
    keys_.insert(keys_.end(), keys.begin(), keys.end());
  }
  /// Moves the device's clock on, as if work had taken that long.
  void Advance(int64_t milliseconds) { clock_ += milliseconds; }
  /// Moves the clock on by `milliseconds` at every reading of it, as if each step of the work
  /// took that long: the screen is presented at every check of a long command's progress.
  void TickOnEveryReading(int64_t milliseconds) { tick_ = milliseconds; }
  /// Runs `action` once, when a screen that `when` accepts is first presented: another
  /// program's doing while the program shows it.
  void AtPresent(std::function<bool(const Screen&)> when, std::function<void()> action) {
    when_ = std::move(when);
    atPresent_ = std::move(action);
  }

  const std::vector<PauseRecord>& pauses() const { return pauses_; }
  const Screen& presented() const { return presented_; }
  size_t presentCount() const { return presentCount_; }
  size_t keysLeft() const { return keys_.size() - next_; }

 private:
  std::vector<Key> keys_;
  size_t next_ = 0;
  std::vector<PauseRecord> pauses_;
  Screen presented_;
  size_t presentCount_ = 0;
  int64_t clock_ = 0;
  int64_t tick_ = 0;
  std::function<bool(const Screen&)> when_;
  std::function<void()> atPresent_;
};

}  // namespace qorvel::testing
