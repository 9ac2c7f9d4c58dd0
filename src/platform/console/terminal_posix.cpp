// The terminal device on POSIX hosts: ncursesw draws the 80x25 grid on the alternate
// screen; keys are read as raw bytes and decoded by DecodeKey, so that no escape sequence
// can ever pass for the Esc key whatever the terminfo entry lists.

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>

#include "platform/console/key_decoder.hpp"
#include "platform/console/terminal.hpp"
#include "platform/cp866.hpp"
#include "platform/program_name.hpp"
#include "platform/runtime_error.hpp"
#include "platform/signal_cleanup.hpp"

// Last: the curses headers define many short macros.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

namespace qorvel {
namespace {

/// A start-up failure on standard error: the screen never came.
void WriteStartError(const std::string& text) {
  std::fputs((ProgramMessage(text) + "\n").c_str(), stderr);
}

constexpr int kDefaultEscapeDelay = 25;  // milliseconds, as vim uses

// ---- Giving the terminal back, safe inside signal handlers ----

/// What a signal handler needs to put the terminal back, captured while the device opens.
struct TerminalRestore {
  char sequence[256] = {};          ///< sgr0, op, cnorm, rmkx, rmcup of the terminal type
  size_t sequenceLength = 0;        ///< bytes used in `sequence`
  termios shellModes = {};          ///< tty modes from before the program took over
  volatile sig_atomic_t taken = 0;  ///< 1 while the terminal is in the program's modes
};

TerminalRestore gRestore;
void (*volatile gSignalCleanup)() = nullptr;
int gResizePipe[2] = {-1, -1};  // the SIGWINCH handler writes a byte, the device reads it
std::terminate_handler gPreviousTerminate = nullptr;

// Every signal whose default action ends the process, so none of them can leave the
// terminal in the program's modes or a temporary file behind. The real-time signals are
// added at run time: SIGRTMIN is not a constant.
constexpr int kFatalSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1,
    SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};
constexpr int kFixedFatalSignalCount = sizeof(kFatalSignals) / sizeof(kFatalSignals[0]);
constexpr int kMaxFatalSignals = kFixedFatalSignalCount + 64;

/// A signal the fatal handler took over, and what it did before.
struct HandledSignal {
  int number = 0;
  struct sigaction previous = {};
};

HandledSignal gHandled[kMaxFatalSignals];
int gHandledCount = 0;
struct sigaction gPreviousResizeAction;
struct sigaction gPreviousFileSizeAction;

// Room for the handlers to run when a stack overflow is what killed the program.
alignas(16) char gSignalStack[64 * 1024];

void WriteAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    const ssize_t written = write(fd, data, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    data += written;
    length -= static_cast<size_t>(written);
  }
}

// Async-signal-safe: only write(2) and tcsetattr(3).
void GiveBackTerminal() {
  if (!gRestore.taken) return;
  gRestore.taken = 0;
  WriteAll(STDOUT_FILENO, gRestore.sequence, gRestore.sequenceLength);
  tcsetattr(STDIN_FILENO, TCSANOW, &gRestore.shellModes);
}

void RunSignalCleanup() {
  void (*action)() = gSignalCleanup;
  gSignalCleanup = nullptr;
  if (action != nullptr) action();
}

// Installed with SA_RESETHAND: the raised signal takes its default action once this returns.
void OnFatalSignal(int signalNumber) {
  GiveBackTerminal();
  RunSignalCleanup();
  raise(signalNumber);
}

void OnResize(int) {
  const int savedErrno = errno;
  const char byte = 'r';
  [[maybe_unused]] const ssize_t ignored = write(gResizePipe[1], &byte, 1);
  errno = savedErrno;
}

[[noreturn]] void OnTerminate() {
  GiveBackTerminal();
  RunSignalCleanup();
  if (gPreviousTerminate != nullptr) gPreviousTerminate();
  std::abort();
}

void GiveBackTerminalAtExit() { GiveBackTerminal(); }

// A signal ignored when the program started (SIGHUP under nohup) stays ignored.
void TakeFatalSignal(int number, const struct sigaction& fatal) {
  HandledSignal& slot = gHandled[gHandledCount];
  if (sigaction(number, nullptr, &slot.previous) != 0) return;
  if (slot.previous.sa_handler == SIG_IGN) return;
  if (sigaction(number, &fatal, nullptr) != 0) return;
  slot.number = number;
  ++gHandledCount;
}

// The fatal signals, SIGXFSZ and std::terminate: what every run needs, terminal or not.
void InstallEndHandlers() {
  stack_t stack = {};
  stack.ss_sp = gSignalStack;
  stack.ss_size = sizeof(gSignalStack);
  sigaltstack(&stack, nullptr);

  struct sigaction fatal = {};
  fatal.sa_handler = OnFatalSignal;
  fatal.sa_flags = SA_RESETHAND | SA_ONSTACK;
  sigfillset(&fatal.sa_mask);
  gHandledCount = 0;
  for (const int number : kFatalSignals) TakeFatalSignal(number, fatal);
  for (int number = SIGRTMIN; number <= SIGRTMAX && gHandledCount < kMaxFatalSignals; ++number) {
    TakeFatalSignal(number, fatal);
  }

  // A write past the file-size limit then fails with EFBIG instead of killing the program.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &gPreviousFileSizeAction);

  gPreviousTerminate = std::set_terminate(OnTerminate);
}

// Handlers go in before ncurses starts: it then leaves these signals to us.
void InstallSignalHandlers() {
  InstallEndHandlers();
  struct sigaction resize = {};
  resize.sa_handler = OnResize;
  resize.sa_flags = SA_RESTART;
  sigemptyset(&resize.sa_mask);
  sigaction(SIGWINCH, &resize, &gPreviousResizeAction);
}

void RemoveSignalHandlers() {
  std::set_terminate(gPreviousTerminate);
  sigaction(SIGWINCH, &gPreviousResizeAction, nullptr);
  sigaction(SIGXFSZ, &gPreviousFileSizeAction, nullptr);
  for (int i = 0; i < gHandledCount; ++i) {
    sigaction(gHandled[i].number, &gHandled[i].previous, nullptr);
  }
  gHandledCount = 0;
}

int AppendRestoreByte(int byte) {
  if (gRestore.sequenceLength < sizeof(gRestore.sequence)) {
    gRestore.sequence[gRestore.sequenceLength++] = static_cast<char>(byte);
  }
  return byte;
}

// The terminal type's own strings, expanded now: a signal handler cannot call tputs.
void CaptureRestoreSequence() {
  gRestore.sequenceLength = 0;
  for (const char* capability : {"sgr0", "op", "cnorm", "rmkx", "rmcup"}) {
    char* text = tigetstr(capability);
    if (text != nullptr && text != reinterpret_cast<char*>(-1)) tputs(text, 1, AppendRestoreByte);
  }
}

int EscapeDelayFromEnvironment() {
  const char* text = std::getenv("ESCDELAY");
  if (text == nullptr || *text == '\0') return kDefaultEscapeDelay;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value < 0 || value > 10000) return kDefaultEscapeDelay;
  return static_cast<int>(value);
}

// ncurses' raw mode, but with signal keys kept: Ctrl+C must still end the program,
// even while it is busy and not reading keys.
void SetProgramModes() {
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);  // sends smkx: keypad Enter and "/" then come as ESC O M and ESC O o
  termios modes = {};
  if (tcgetattr(STDIN_FILENO, &modes) == 0) {
    modes.c_lflag |= ISIG;
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
  }
  def_prog_mode();
  typeahead(-1);  // queued keys must not hold back screen updates
  curs_set(1);
}

// ---- The device ----

class PosixTerminal final : public Terminal {
 public:
  PosixTerminal(SCREEN* curses, int escapeDelay, bool unicode);
  ~PosixTerminal() override;

  void Present(const Screen& screen) override;
  Key ReadKey() override;
  void Sleep(int milliseconds) override;
  int64_t NowMilliseconds() override;

 private:
  // Screen refresh.
  void Draw(const Screen& screen);
  void DrawCell(int column, int row, const Cell& cell);
  void ShowSizeNotice();
  void ApplyResize();
  short PairFor(int foreground, int background);
  short CursesColour(int colour) const;

  // Waiting and input.
  bool Wait(int timeoutMilliseconds, bool forInput);
  void TakeResizeSignals();
  void TakeTypedInput();
  void TakeInputUntilSettled();
  bool CanRead() const { return !inputEnded_ && input_.ReadRoom() > 0; }
  bool ReadInput();

  SCREEN* curses_;           ///< the ncurses screen on our terminal
  Screen shown_;             ///< the grid as last presented (the front buffer)
  bool shownValid_ = false;  ///< false until drawn, and after a resize or while too small
  bool tooSmall_ = false;    ///< the terminal has fewer than 80 columns or 25 rows
  bool unicode_;             ///< the locale is UTF-8, so glyphs can be shown
  bool colours_;             ///< the terminal has colours at all
  bool brightColours_;       ///< colours 8 to 15 exist, else bold stands for them
  short pairs_[16][8] = {};  ///< colour pair for each (text, background), 0 until used
  short nextPair_ = 1;       ///< the next free colour pair number
  // Bytes are decoded into keys as they arrive, during pauses and long work too, so whether
  // an Esc begins a sequence is decided by when its bytes came.
  TypedInput input_;
  bool inputEnded_ = false;  ///< the terminal hung up or input ended
};

PosixTerminal::PosixTerminal(SCREEN* curses, int escapeDelay, bool unicode)
    : curses_(curses), unicode_(unicode), input_(escapeDelay) {
  colours_ = has_colors() && start_color() == OK;
  brightColours_ = colours_ && COLORS >= 16;
  tooSmall_ = LINES < kScreenRows || COLS < kScreenColumns;
  if (tooSmall_) ShowSizeNotice();
}

PosixTerminal::~PosixTerminal() {
  keypad(stdscr, FALSE);
  endwin();
  gRestore.taken = 0;
  delscreen(curses_);
  RemoveSignalHandlers();
  close(gResizePipe[0]);
  close(gResizePipe[1]);
  gResizePipe[0] = gResizePipe[1] = -1;
}

void PosixTerminal::Present(const Screen& screen) {
  TakeResizeSignals();
  TakeTypedInput();
  if (tooSmall_) {
    shown_ = screen;
    shownValid_ = false;
    return;
  }
  Draw(screen);
  refresh();
}

void PosixTerminal::Draw(const Screen& screen) {
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& cell = screen.At(column, row);
      if (!shownValid_ || !(shown_.At(column, row) == cell)) DrawCell(column, row, cell);
    }
  }
  if (&screen != &shown_) shown_ = screen;
  shownValid_ = true;
  move(shown_.cursorRow - 1, shown_.cursorColumn - 1);
}

void PosixTerminal::DrawCell(int column, int row, const Cell& cell) {
  char32_t glyph = Cp866Glyph(cell.byte);
  if (!unicode_ && glyph >= 0x80) glyph = U'?';
  const wchar_t text[2] = {static_cast<wchar_t>(glyph), L'\0'};
  attr_t attributes = A_NORMAL;
  if (cell.foreground >= 8 && !brightColours_) attributes |= A_BOLD;
  if (!colours_ && cell.background != 0) attributes |= A_REVERSE;
  cchar_t character;
  setcchar(&character, text, attributes, PairFor(cell.foreground, cell.background & 7), nullptr);
  // The bottom right cell cannot advance the cursor; ncurses stores it all the same.
  mvadd_wch(row - 1, column - 1, &character);
}

void PosixTerminal::ShowSizeNotice() {
  char notice[96];
  std::snprintf(notice, sizeof(notice), "Please enlarge the terminal to %dx%d (now %dx%d).",
                kScreenColumns, kScreenRows, COLS, LINES);
  erase();
  attrset(COLOR_PAIR(PairFor(7, 0)));
  mvaddnstr(0, 0, notice, COLS);
  attrset(A_NORMAL);
  refresh();
}

void PosixTerminal::ApplyResize() {
  winsize size = {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resizeterm(size.ws_row, size.ws_col);
  }
  tooSmall_ = LINES < kScreenRows || COLS < kScreenColumns;
  shownValid_ = false;
  clear();  // the next refresh repaints the terminal from scratch
  if (tooSmall_) {
    ShowSizeNotice();
    return;
  }
  Draw(shown_);
  refresh();
}

short PosixTerminal::CursesColour(int colour) const {
  // The console numbers colours blue, green, red by bits 0 to 2; curses has red and blue swapped.
  static constexpr short kBase[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                     COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
  const short base = kBase[colour & 7];
  return colour >= 8 && brightColours_ ? static_cast<short>(base + 8) : base;
}

short PosixTerminal::PairFor(int foreground, int background) {
  if (!colours_) return 0;
  short& pair = pairs_[foreground & 15][background & 7];
  if (pair == 0 && nextPair_ < COLOR_PAIRS) {
    init_pair(nextPair_, CursesColour(foreground), CursesColour(background & 7));
    pair = nextPair_++;
  }
  return pair;
}

Key PosixTerminal::ReadKey() {
  while (!input_.HasKey()) {
    if (input_.Waiting()) {
      TakeInputUntilSettled();
      continue;
    }
    // The terminal hung up or input ended: nobody is left to press a key.
    if (inputEnded_) throw ProgramEnd{1, {}};
    if (Wait(-1, true)) ReadInput();
  }
  return input_.TakeKey();
}

// Keys typed during the pause are taken as they come, so an Esc typed then is still told
// from the start of an escape sequence.
void PosixTerminal::Sleep(int milliseconds) {
  const int64_t end = NowMilliseconds() + milliseconds;
  for (;;) {
    const int64_t now = NowMilliseconds();
    input_.Settle(now);
    if (now >= end) return;
    const int64_t until = input_.Waiting() && input_.Deadline() < end ? input_.Deadline() : end;
    const bool canRead = CanRead();
    if (Wait(static_cast<int>(until - now), canRead) && canRead) ReadInput();
  }
}

int64_t PosixTerminal::NowMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Waits until input is there (when `forInput`) or the time is up; a negative timeout waits
// for ever. Resizes are dealt with meanwhile. True when input can be read.
bool PosixTerminal::Wait(int timeoutMilliseconds, bool forInput) {
  const int64_t deadline = NowMilliseconds() + timeoutMilliseconds;
  for (;;) {
    int remaining = -1;
    if (timeoutMilliseconds >= 0) {
      const int64_t left = deadline - NowMilliseconds();
      remaining = left > 0 ? static_cast<int>(left) : 0;
    }
    pollfd fds[2] = {{forInput ? STDIN_FILENO : -1, POLLIN, 0}, {gResizePipe[0], POLLIN, 0}};
    const int ready = poll(fds, 2, remaining);
    if (ready < 0 && errno != EINTR) return forInput;  // let the read report the failure
    if (fds[1].revents & POLLIN) TakeResizeSignals();
    if (ready > 0 && fds[0].revents != 0) return true;
    if (remaining == 0) return false;
  }
}

void PosixTerminal::TakeResizeSignals() {
  char bytes[16];
  bool resized = false;
  while (read(gResizePipe[0], bytes, sizeof(bytes)) > 0) resized = true;
  if (resized) ApplyResize();
}

// Called at every screen update, which long work makes about every 50 ms: what was typed
// meanwhile is taken now, each read with the time it came.
void PosixTerminal::TakeTypedInput() {
  while (CanRead() && Wait(0, true)) {
    if (!ReadInput()) break;
  }
  if (input_.Waiting()) TakeInputUntilSettled();
}

// Reads the rest of a begun sequence for as long as the escape delay allows, then lets
// what is held stand alone.
void PosixTerminal::TakeInputUntilSettled() {
  while (input_.Waiting() && !inputEnded_) {
    const int64_t left = input_.Deadline() - NowMilliseconds();
    if (left <= 0 || !Wait(static_cast<int>(left), true) || !ReadInput()) break;
  }
  input_.Settle(NowMilliseconds());
  if (inputEnded_) input_.SettleNow();
}

// One read of what the terminal has, decoded at once. False when nothing was read.
bool PosixTerminal::ReadInput() {
  const ssize_t count = read(STDIN_FILENO, input_.ReadBuffer(), input_.ReadRoom());
  if (count > 0) {
    input_.Add(static_cast<size_t>(count), NowMilliseconds());
    return true;
  }
  if (count == 0 || (errno != EINTR && errno != EAGAIN)) inputEnded_ = true;
  return false;
}

bool LocaleIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

const char* TerminalType() {
  const char* type = std::getenv("TERM");
  return type != nullptr ? type : "";
}

// A terminal type that cannot place the cursor would show the screen as one long smear;
// it is refused before the terminal or anything else is touched. An unknown type is left
// for newterm to report.
bool TerminalTypeCanShowTheScreen() {
  int status = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &status) != OK) return true;
  const char* cursorAddress = tigetstr("cup");
  const bool addressable = cursorAddress != nullptr && cursorAddress != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  if (!addressable) {
    WriteStartError("terminal type '" + std::string(TerminalType()) +
                    "' cannot address the cursor");
  }
  return addressable;
}

}  // namespace

std::unique_ptr<Terminal> OpenHostTerminal() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    WriteStartError("standard input and output must be a terminal");
    return nullptr;
  }
  std::setlocale(LC_ALL, "");
  if (!TerminalTypeCanShowTheScreen()) return nullptr;
  if (tcgetattr(STDIN_FILENO, &gRestore.shellModes) != 0 ||
      pipe2(gResizePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    WriteStartError("cannot set up the terminal: " + std::string(std::strerror(errno)));
    return nullptr;
  }
  InstallSignalHandlers();
  SCREEN* curses = newterm(nullptr, stdout, stdin);
  if (curses == nullptr) {
    RemoveSignalHandlers();
    close(gResizePipe[0]);
    close(gResizePipe[1]);
    WriteStartError("cannot use the terminal type \"" + std::string(TerminalType()) + "\"");
    return nullptr;
  }
  gRestore.taken = 1;
  static const bool atExitRegistered = std::atexit(GiveBackTerminalAtExit) == 0;
  (void)atExitRegistered;
  CaptureRestoreSequence();
  SetProgramModes();
  return std::make_unique<PosixTerminal>(curses, EscapeDelayFromEnvironment(), LocaleIsUtf8());
}

void SetSignalCleanup(void (*action)()) { gSignalCleanup = action; }

void InstallEndHandlersWithoutTerminal() { InstallEndHandlers(); }

}  // namespace qorvel
