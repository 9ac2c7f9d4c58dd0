// The Windows console device: the Console's 80x25 grid shown through the console API of
// kernel32, keys read as input records and mapped to the Console's 8-bit codes.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "platform/cp866.hpp"
#include "platform/terminal.hpp"

namespace qorvel {
namespace {

// ---- Glyphs and colours ----------------------------------------------------------------

// Cells are written as the characters their CP866 bytes show as, not as bytes, so no byte
// ever reaches a terminal behind the console (wine's, for one) as a control character,
// whatever code page the console is in.
wchar_t GlyphOf(unsigned char byte) { return static_cast<wchar_t>(Cp866Glyph(byte)); }

/// The byte whose glyph `glyph` is, for what another program printed. Characters code
/// page 866 lacks read back as "?".
unsigned char ByteOfGlyph(wchar_t glyph) {
  if (glyph >= 0x20 && glyph < 0x7F) return static_cast<unsigned char>(glyph);
  if (glyph == 0) return ' ';
  for (int byte = 0; byte < 256; ++byte) {
    if (GlyphOf(static_cast<unsigned char>(byte)) == glyph) return static_cast<unsigned char>(byte);
  }
  return '?';
}

WORD AttributeOf(const Cell& cell) {
  return static_cast<WORD>((cell.foreground & 0x0F) | (cell.background & 0x07) << 4);
}

// ---- Key decoding -----------------------------------------------------------------------

/// Maps a key event to the Console's code. False for key releases and for keys that mean
/// nothing to the program (modifiers alone, function keys).
bool DecodeKeyEvent(const KEY_EVENT_RECORD& event, Key& key) {
  if (!event.bKeyDown) return false;
  const bool enhanced = (event.dwControlKeyState & ENHANCED_KEY) != 0;
  switch (event.wVirtualKeyCode) {
    case VK_UP:
      key = {72, true};
      return true;
    case VK_DOWN:
      key = {80, true};
      return true;
    case VK_PRIOR:
      key = {73, true};
      return true;
    case VK_NEXT:
      key = {81, true};
      return true;
    case VK_HOME:
      key = {71, true};
      return true;
    case VK_END:
      key = {79, true};
      return true;
    case VK_LEFT:
      key = {75, true};
      return true;
    case VK_RIGHT:
      key = {77, true};
      return true;
    case VK_RETURN:
      if (enhanced) {
        key = {28, true};
        return true;
      }
      break;
    case VK_DIVIDE:
      if (enhanced) {
        key = {53, true};
        return true;
      }
      break;
    default:
      break;
  }
  const auto character = static_cast<unsigned char>(event.uChar.AsciiChar);
  if (character != 0) {
    key = {character, false};
    return true;
  }
  // Some consoles (wine's behind a terminal) report these keys without their character.
  switch (event.wVirtualKeyCode) {
    case VK_ESCAPE:
      key = {27, false};
      return true;
    case VK_RETURN:
      key = {13, false};
      return true;
    case VK_BACK:
      key = {8, false};
      return true;
    case VK_TAB:
      key = {9, false};
      return true;
    default:
      return false;
  }
}

// ---- Giving the console back when the program is killed ---------------------------------

// Ctrl+C, Ctrl+Break and closing the window keep the system's handling (the process ends);
// the handlers only give the console its input mode back and run the cleanup first.
HANDLE gInput = INVALID_HANDLE_VALUE;
DWORD gSavedInputMode = 0;
volatile LONG gConsoleTaken = 0;  // 1 while the input is in the program's mode
void (*volatile gSignalCleanup)() = nullptr;
std::terminate_handler gPreviousTerminate = nullptr;
LPTOP_LEVEL_EXCEPTION_FILTER gPreviousCrashFilter = nullptr;

void GiveBackConsole() {
  if (InterlockedExchange(&gConsoleTaken, 0) == 1) SetConsoleMode(gInput, gSavedInputMode);
}

void RunSignalCleanup() {
  void (*action)() = gSignalCleanup;
  gSignalCleanup = nullptr;
  if (action != nullptr) action();
}

BOOL WINAPI OnConsoleBreak(DWORD) {
  GiveBackConsole();
  RunSignalCleanup();
  return FALSE;
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS* exception) {
  GiveBackConsole();
  RunSignalCleanup();
  return gPreviousCrashFilter != nullptr ? gPreviousCrashFilter(exception)
                                         : EXCEPTION_CONTINUE_SEARCH;
}

[[noreturn]] void OnTerminate() {
  GiveBackConsole();
  RunSignalCleanup();
  if (gPreviousTerminate != nullptr) gPreviousTerminate();
  std::abort();
}

void TakeConsole(HANDLE input, DWORD savedMode) {
  gInput = input;
  gSavedInputMode = savedMode;
  SetConsoleCtrlHandler(OnConsoleBreak, TRUE);
  gPreviousCrashFilter = SetUnhandledExceptionFilter(OnCrash);
  gPreviousTerminate = std::set_terminate(OnTerminate);
  // No line input and no echo; processed input stays so Ctrl+C ends the program.
  SetConsoleMode(input, ENABLE_PROCESSED_INPUT);
  InterlockedExchange(&gConsoleTaken, 1);
}

void ReleaseConsole() {
  GiveBackConsole();
  std::set_terminate(gPreviousTerminate);
  SetUnhandledExceptionFilter(gPreviousCrashFilter);
  SetConsoleCtrlHandler(OnConsoleBreak, FALSE);
}

// ---- The device -------------------------------------------------------------------------

class ConsoleDevice final : public Terminal {
 public:
  ConsoleDevice(HANDLE input, HANDLE output, DWORD inputMode,
                const CONSOLE_SCREEN_BUFFER_INFO& info)
      : input_(input), output_(output), saved_(info) {
    TakeConsole(input_, inputMode);
    Resize({kScreenColumns, kScreenRows}, kScreenColumns, kScreenRows);
    FindOrigin();
  }

  ~ConsoleDevice() override {
    ReleaseConsole();
    SetConsoleTextAttribute(output_, saved_.wAttributes);
    Resize(saved_.dwSize, static_cast<SHORT>(saved_.srWindow.Right - saved_.srWindow.Left + 1),
           static_cast<SHORT>(saved_.srWindow.Bottom - saved_.srWindow.Top + 1));
  }

  void Present(const Screen& screen) override {
    for (int row = 1; row <= kScreenRows; ++row) PresentRow(screen, row);
    shownValid_ = true;
    SetConsoleCursorPosition(output_, Place(screen.cursorColumn, screen.cursorRow));
  }

  Key ReadKey() override {
    if (repeatsLeft_ > 0) {
      --repeatsLeft_;
      return repeatedKey_;
    }
    for (;;) {
      INPUT_RECORD record;
      DWORD got = 0;
      // Without a console to read from there is no user left: end the program orderly.
      if (!ReadConsoleInputA(input_, &record, 1, &got)) return {27, false};
      if (got == 0 || record.EventType != KEY_EVENT) continue;
      Key key;
      if (!DecodeKeyEvent(record.Event.KeyEvent, key)) continue;
      const WORD repeats = record.Event.KeyEvent.wRepeatCount;
      repeatsLeft_ = repeats > 1 ? repeats - 1 : 0;
      repeatedKey_ = key;
      return key;
    }
  }

  void Sleep(int milliseconds) override { ::Sleep(static_cast<DWORD>(milliseconds)); }

  int64_t NowMilliseconds() override { return static_cast<int64_t>(GetTickCount64()); }

  // The console window keeps its last screen after the program ends.
  bool KeepsScreenAtEnd() const override { return true; }

  void ReadBack(Screen& screen) override {
    for (int row = 1; row <= kScreenRows; ++row) ReadBackRow(screen, row);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(output_, &info)) {
      screen.cursorColumn = Clamp(info.dwCursorPosition.X - origin_.X + 1, kScreenColumns);
      screen.cursorRow = Clamp(info.dwCursorPosition.Y - origin_.Y + 1, kScreenRows);
    }
    shown_ = screen;
    shownValid_ = true;
  }

 private:
  static int Clamp(int value, int high) { return value < 1 ? 1 : value > high ? high : value; }

  COORD Place(int column, int row) const {
    return {static_cast<SHORT>(origin_.X + column - 1), static_cast<SHORT>(origin_.Y + row - 1)};
  }

  /// Gives the screen buffer the size `size` and the window `columns` x `rows` at its top
  /// left, where the console allows it: the window is shrunk first, as a buffer may never
  /// be smaller than its window.
  void Resize(COORD size, SHORT columns, SHORT rows) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(output_, &info)) return;
    const SMALL_RECT window = {0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
    const SMALL_RECT& now = info.srWindow;
    if (info.dwSize.X == size.X && info.dwSize.Y == size.Y && now.Left == window.Left &&
        now.Top == window.Top && now.Right == window.Right && now.Bottom == window.Bottom) {
      return;
    }
    const SMALL_RECT tiny = {0, 0, 0, 0};
    SetConsoleWindowInfo(output_, TRUE, &tiny);
    SetConsoleScreenBufferSize(output_, size);
    SetConsoleWindowInfo(output_, TRUE, &window);
  }

  /// The buffer cell shown as (1, 1): the window's top left, kept so that the whole grid
  /// fits into the buffer when the buffer could not be made 80x25.
  void FindOrigin() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(output_, &info)) return;
    const SHORT lastX = static_cast<SHORT>(info.dwSize.X - kScreenColumns);
    const SHORT lastY = static_cast<SHORT>(info.dwSize.Y - kScreenRows);
    origin_.X = std::max<SHORT>(0, std::min(info.srWindow.Left, lastX));
    origin_.Y = std::max<SHORT>(0, std::min(info.srWindow.Top, lastY));
  }

  /// Writes the runs of cells of `row` that differ from what is shown.
  void PresentRow(const Screen& screen, int row) {
    int column = 1;
    while (column <= kScreenColumns) {
      if (IsShown(screen, column, row)) {
        ++column;
        continue;
      }
      const int first = column;
      while (column <= kScreenColumns && !IsShown(screen, column, row)) ++column;
      WriteRun(screen, row, first, column);
    }
  }

  bool IsShown(const Screen& screen, int column, int row) const {
    return shownValid_ && shown_.At(column, row) == screen.At(column, row);
  }

  /// Writes cells `first` to `end` - 1 of `row`: their glyphs in one call, their colours in
  /// one call per run of equal colours.
  void WriteRun(const Screen& screen, int row, int first, int end) {
    wchar_t glyphs[kScreenColumns];
    for (int column = first; column < end; ++column) {
      glyphs[column - first] = GlyphOf(screen.At(column, row).byte);
      shown_.At(column, row) = screen.At(column, row);
    }
    DWORD written = 0;
    WriteConsoleOutputCharacterW(output_, glyphs, static_cast<DWORD>(end - first),
                                 Place(first, row), &written);
    int column = first;
    while (column < end) {
      const WORD attribute = AttributeOf(screen.At(column, row));
      const int runStart = column;
      while (column < end && AttributeOf(screen.At(column, row)) == attribute) ++column;
      FillConsoleOutputAttribute(output_, attribute, static_cast<DWORD>(column - runStart),
                                 Place(runStart, row), &written);
    }
  }

  void ReadBackRow(Screen& screen, int row) {
    wchar_t glyphs[kScreenColumns];
    WORD attributes[kScreenColumns];
    DWORD got = 0;
    if (!ReadConsoleOutputCharacterW(output_, glyphs, kScreenColumns, Place(1, row), &got) ||
        got != kScreenColumns ||
        !ReadConsoleOutputAttribute(output_, attributes, kScreenColumns, Place(1, row), &got) ||
        got != kScreenColumns) {
      return;
    }
    for (int column = 1; column <= kScreenColumns; ++column) {
      Cell& cell = screen.At(column, row);
      // A cell that still shows its glyph keeps its byte (0 and 32 both show as a blank).
      const unsigned char shownByte = shown_.At(column, row).byte;
      const bool unchanged = shownValid_ && GlyphOf(shownByte) == glyphs[column - 1];
      cell.byte = unchanged ? shownByte : ByteOfGlyph(glyphs[column - 1]);
      cell.foreground = static_cast<uint8_t>(attributes[column - 1] & 0x0F);
      cell.background = static_cast<uint8_t>((attributes[column - 1] >> 4) & 0x07);
    }
  }

  HANDLE input_;
  HANDLE output_;
  CONSOLE_SCREEN_BUFFER_INFO saved_;  ///< buffer and window size and colours at start
  COORD origin_ = {0, 0};             ///< buffer cell of the grid's (1, 1)
  Screen shown_;                      ///< what the console shows now
  bool shownValid_ = false;           ///< false until the first Present paints everything
  Key repeatedKey_;                   ///< the key an auto-repeat record gives again
  int repeatsLeft_ = 0;               ///< times it still comes
};

}  // namespace

std::unique_ptr<Terminal> OpenHostTerminal() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD inputMode = 0;
  DWORD outputMode = 0;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleMode(input, &inputMode) || !GetConsoleMode(output, &outputMode) ||
      !GetConsoleScreenBufferInfo(output, &info)) {
    std::fputs("qorvel: standard input and output must be a console window.\n", stderr);
    return nullptr;
  }
  return std::make_unique<ConsoleDevice>(input, output, inputMode, info);
}

void SetSignalCleanup(void (*action)()) { gSignalCleanup = action; }

}  // namespace qorvel
