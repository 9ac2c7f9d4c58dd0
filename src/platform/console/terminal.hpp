#pragma once

#include <cstdint>
#include <memory>

#include "platform/console/screen.hpp"

namespace qorvel {

/// A key as a device reads it: a character code, or the second code of a two-part key
/// (Up 72, Down 80, PgUp 73, PgDn 81, Home 71, End 79, Left 75, Right 77,
/// keypad Enter 28, keypad "/" 53).
struct Key {
  uint8_t code = 0;
  bool twoPart = false;
};

/// The device a Console shows its screen on and reads keys from: the real terminal of a
/// host, or a scripted one in tests. It holds no screen state the Console relies on.
class Terminal {
 public:
  virtual ~Terminal() = default;

  /// Brings the display up to date with `screen` (cells and cursor). Called before every
  /// wait and at the program's end; a device sends only what changed since the last call.
  virtual void Present(const Screen& screen) = 0;

  /// Waits for the next key. Keys typed while the program was busy come first, in order.
  virtual Key ReadKey() = 0;

  /// Waits `milliseconds`; keys typed meanwhile stay queued.
  virtual void Sleep(int milliseconds) = 0;

  /// Milliseconds since some fixed moment; lets long work throttle its screen updates.
  virtual int64_t NowMilliseconds() = 0;

  /// True when what the device last showed stays on the display after the program ends
  /// (a console window), false when the display goes back to what it was before (an
  /// alternate screen).
  virtual bool KeepsScreenAtEnd() const { return false; }
};

/// Opens this host's terminal device and takes over the display. When the program does not
/// run on a terminal, or on one that cannot show the screen (no cursor addressing), it
/// prints why on standard error and returns null, having changed nothing. Destroying the
/// device gives the terminal back as it was.
std::unique_ptr<Terminal> OpenHostTerminal();

/// For a run that opens no terminal: installs what OpenHostTerminal installs for the
/// program's end, so the signal cleanup runs when the program is killed or crashes, and (on
/// POSIX) SIGXFSZ is ignored, so a write past the file-size limit fails as a write error.
/// Stays for the rest of the process.
void InstallEndHandlersWithoutTerminal();

}  // namespace qorvel
