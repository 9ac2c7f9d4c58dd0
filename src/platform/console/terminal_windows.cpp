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

#include "platform/console/terminal.hpp"
#include "platform/console/virtual_key_decoder.hpp"
#include "platform/cp866.hpp"
#include "platform/program_name.hpp"
#include "platform/signal_cleanup.hpp"

namespace qorvel {
namespace {

// ---- Glyphs and colours ----------------------------------------------------------------

// Cells are written as the characters their CP866 bytes show as, not as bytes, so no byte
// ever reaches a terminal behind the console (wine's, for one) as a control character,
// whatever code page the console is in.
wchar_t GlyphOf(unsigned char byte) { return static_cast<wchar_t>(Cp866Glyph(byte)); }

constexpr WORD kNoticeAttribute = 0x07;  // light grey on black
constexpr DWORD kSizeCheckMilliseconds = 250;

WORD AttributeOf(const Cell& cell) {
  return static_cast<WORD>((cell.foreground & 0x0F) | (cell.background & 0x07) << 4);
}

// The decoder names the virtual keys itself; they must be the host's.
static_assert(virtual_keys::kBack == VK_BACK && virtual_keys::kTab == VK_TAB &&
              virtual_keys::kReturn == VK_RETURN && virtual_keys::kEscape == VK_ESCAPE &&
              virtual_keys::kPrior == VK_PRIOR && virtual_keys::kNext == VK_NEXT &&
              virtual_keys::kEnd == VK_END && virtual_keys::kHome == VK_HOME &&
              virtual_keys::kLeft == VK_LEFT && virtual_keys::kUp == VK_UP &&
              virtual_keys::kRight == VK_RIGHT && virtual_keys::kDown == VK_DOWN &&
              virtual_keys::kDivide == VK_DIVIDE && kEnhancedKey == ENHANCED_KEY);

// ---- Giving the console back when the program is killed ---------------------------------

// Ctrl+C, Ctrl+Break, closing the console, log-off and shut-down end the program as the
// system would, after the console gets its input mode back and the cleanup has run.
constexpr UINT kEndedByControlC = 0xC000013A;  // STATUS_CONTROL_C_EXIT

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

// Runs on a thread of its own while the program goes on, so it ends the process itself.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      GiveBackConsole();
      RunSignalCleanup();
      ExitProcess(kEndedByControlC);
    default:
      return FALSE;
  }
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

// Console events, crashes and std::terminate: what every run needs, console or not.
void InstallEndHandlers() {
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  gPreviousCrashFilter = SetUnhandledExceptionFilter(OnCrash);
  gPreviousTerminate = std::set_terminate(OnTerminate);
}

void TakeConsole(HANDLE input, DWORD savedMode) {
  gInput = input;
  gSavedInputMode = savedMode;
  InstallEndHandlers();
  // No line input and no echo; processed input stays so Ctrl+C ends the program; window
  // input reports resizes.
  SetConsoleMode(input, ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT);
  InterlockedExchange(&gConsoleTaken, 1);
}

void ReleaseConsole() {
  GiveBackConsole();
  std::set_terminate(gPreviousTerminate);
  SetUnhandledExceptionFilter(gPreviousCrashFilter);
  SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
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
    if (&screen != &wanted_) wanted_ = screen;
    if (!FollowWindowSize()) return;
    for (int row = 1; row <= kScreenRows; ++row) PresentRow(wanted_, row);
    shownValid_ = true;
    SetConsoleCursorPosition(output_, Place(wanted_.cursorColumn, wanted_.cursorRow));
  }

  Key ReadKey() override {
    if (repeatsLeft_ > 0) {
      --repeatsLeft_;
      return repeatedKey_;
    }
    for (;;) {
      INPUT_RECORD record;
      DWORD got = 0;
      // A window resized without its buffer sends no event: its size is looked at while
      // no key comes.
      if (WaitForSingleObject(input_, kSizeCheckMilliseconds) == WAIT_TIMEOUT) {
        Present(wanted_);
        continue;
      }
      // Without a console to read from there is no user left: end the program orderly.
      if (!ReadConsoleInputA(input_, &record, 1, &got)) return {27, false};
      if (got == 0) continue;
      if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) Present(wanted_);
      if (record.EventType != KEY_EVENT) continue;
      const KEY_EVENT_RECORD& event = record.Event.KeyEvent;
      if (!event.bKeyDown) continue;
      const auto decoded = DecodeVirtualKey(event.wVirtualKeyCode, event.dwControlKeyState,
                                            static_cast<unsigned char>(event.uChar.AsciiChar));
      if (!decoded) continue;
      const Key key = *decoded;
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

 private:
  COORD Place(int column, int row) const {
    return {static_cast<SHORT>(origin_.X + column - 1), static_cast<SHORT>(origin_.Y + row - 1)};
  }

  /// Shows the notice while the window is smaller than the screen; once it is large
  /// enough again, gives the buffer its size back and has the whole screen drawn anew.
  /// True when the screen can be drawn.
  bool FollowWindowSize() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(output_, &info)) return true;
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    if (columns < kScreenColumns || rows < kScreenRows) {
      if (!tooSmall_ || columns != noticeColumns_ || rows != noticeRows_) {
        ShowSizeNotice(info, columns, rows);
      }
      return false;
    }
    if (tooSmall_) {
      tooSmall_ = false;
      Resize({kScreenColumns, kScreenRows}, kScreenColumns, kScreenRows);
      FindOrigin();
      shownValid_ = false;
    }
    return true;
  }

  void ShowSizeNotice(const CONSOLE_SCREEN_BUFFER_INFO& info, int columns, int rows) {
    tooSmall_ = true;
    shownValid_ = false;
    noticeColumns_ = columns;
    noticeRows_ = rows;
    DWORD written = 0;
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    FillConsoleOutputCharacterW(output_, L' ', cells, {0, 0}, &written);
    FillConsoleOutputAttribute(output_, kNoticeAttribute, cells, {0, 0}, &written);
    char notice[96];
    const int length =
        std::snprintf(notice, sizeof notice, "Please enlarge the window to %dx%d (now %dx%d).",
                      kScreenColumns, kScreenRows, columns, rows);
    const COORD at = {info.srWindow.Left, info.srWindow.Top};
    WriteConsoleOutputCharacterA(output_, notice, static_cast<DWORD>(std::min(length, columns)), at,
                                 &written);
    SetConsoleCursorPosition(output_, at);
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

  HANDLE input_;
  HANDLE output_;
  CONSOLE_SCREEN_BUFFER_INFO saved_;  ///< buffer and window size and colours at start
  COORD origin_ = {0, 0};             ///< buffer cell of the grid's (1, 1)
  Screen shown_;                      ///< what the console shows now
  bool shownValid_ = false;           ///< false until the first Present paints everything
  Screen wanted_;                     ///< the screen last presented, drawn once it fits
  bool tooSmall_ = false;             ///< the window is smaller than 80x25: notice shown
  int noticeColumns_ = 0;             ///< the window size the notice names
  int noticeRows_ = 0;
  Key repeatedKey_;      ///< the key an auto-repeat record gives again
  int repeatsLeft_ = 0;  ///< times it still comes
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
    std::fputs(
        (ProgramMessage("standard input and output must be a console window.") + "\n").c_str(),
        stderr);
    return nullptr;
  }
  return std::make_unique<ConsoleDevice>(input, output, inputMode, info);
}

void SetSignalCleanup(void (*action)()) { gSignalCleanup = action; }

void InstallEndHandlersWithoutTerminal() { InstallEndHandlers(); }

}  // namespace qorvel
