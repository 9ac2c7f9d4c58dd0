#pragma once

#include <cstdint>
#include <string_view>

#include "platform/command_output.hpp"
#include "platform/console/screen.hpp"
#include "platform/console/terminal.hpp"
#include "platform/line.hpp"

namespace qorvel {

/// Key codes the program acts on. A two-part key reads as 0, then its second code.
namespace keys {
inline constexpr uint8_t kTwoPart = 0;
inline constexpr uint8_t kBackspace = 8;
inline constexpr uint8_t kEnter = 13;
inline constexpr uint8_t kEsc = 27;
inline constexpr uint8_t kHome = 71;
inline constexpr uint8_t kUp = 72;
inline constexpr uint8_t kPageUp = 73;
inline constexpr uint8_t kLeft = 75;
inline constexpr uint8_t kRight = 77;
inline constexpr uint8_t kEnd = 79;
inline constexpr uint8_t kDown = 80;
inline constexpr uint8_t kPageDown = 81;
inline constexpr uint8_t kKeypadEnter = 28;
inline constexpr uint8_t kKeypadSlash = 53;
}  // namespace keys

/// The last column a typed line's echo reaches: the end of the message area.
inline constexpr int kTypedLineLastColumn = 77;

/// The 80x25 text console: an image of the screen in memory, current colours and a cursor, and the
/// keyboard. Every screen rule lives here; the Terminal only shows that image and reads keys.
class Console final : public CommandOutput {
 public:
  explicit Console(Terminal& terminal);

  /// Every cell becomes a blank in the current colours; the cursor goes to (1, 1).
  void ClearScreen();
  /// Positions outside 1..80 x 1..25 change nothing.
  void MoveCursor(int column, int row);
  /// Text colour 0 to 15.
  void SetForeground(int colour);
  /// Only the low three bits count: 8 to 15 act as 0 to 7.
  void SetBackground(int colour);
  /// Puts the bytes at the cursor in the current colours, wrapping after column 80 and
  /// scrolling the screen up below row 25.
  void Write(std::string_view text) override;
  void Write(const Line& text) { Write(text.view()); }
  /// Writes `value` in decimal, with no padding.
  void WriteNumber(int value);
  /// Cursor to column 1 of the next row, scrolling below row 25.
  void EndLine() override;
  /// Cursor to column 1 of its row.
  void ReturnToLineStart() override;

  /// Waits for a key and returns its 8-bit code, without echo. A two-part key gives 0,
  /// and the next call gives its second code at once.
  uint8_t GetKey();
  /// Waits `milliseconds`; keys typed meanwhile stay queued.
  void Pause(int milliseconds);
  /// Waits until `milliseconds` have passed since the screen was last presented, so work
  /// done behind a message shown counts towards the pause after it.
  void PauseSincePresent(int milliseconds);
  /// Reads a line typed with echo at the cursor in the current colours: at most 254
  /// characters, Backspace only at the end, Esc erases, Enter or keypad Enter ends it and
  /// moves the cursor to column 1 of the next row. The echo stays on the cursor's row, from
  /// the cursor to column 77: a longer line scrolls there, keeping the edit position in sight.
  Line GetTypedLine();

  /// Shows the screen image on the device now.
  void Present() override;
  /// Shows the screen image if about 50 ms have passed since it was last shown: for long work.
  void Refresh() override;

  const Screen& screen() const { return screen_; }
  int foreground() const { return foreground_; }
  int background() const { return background_; }
  Terminal& terminal() { return terminal_; }

 private:
  void PutByte(unsigned char byte);
  void NextRow();
  void ScrollUp();
  void BlankRow(int row);
  /// Where a typed line is echoed: `width` cells from (column, row), showing the line from
  /// its character `first`; `shown` cells hold echoed characters.
  struct TypedView {
    int column;
    int row;
    size_t width;
    size_t first = 0;
    size_t shown = 0;
  };
  TypedView StartTypedView() const;
  void ShowTypedLine(const Line& line, size_t position, TypedView& view);
  static size_t MovedEditPosition(uint8_t key, size_t position, size_t size);

  Terminal& terminal_;
  Screen screen_;
  int foreground_ = 7;
  int background_ = 0;
  bool pendingSecondCode_ = false;
  uint8_t secondCode_ = 0;
  int64_t lastPresent_ = 0;
};

}  // namespace qorvel
