// Stands in for the command interpreter in wine_session.sh: shrinks the console window to
// 50x15, and a second copy of itself, started without this one's output pipe, grows it back
// to 80x25 two seconds later. Under wine a tmux pane's resize never reaches the console, so
// the console is resized from inside.
#include <windows.h>

#include <cstring>

static void SizeConsole(SHORT columns, SHORT rows) {
  HANDLE out = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  const SMALL_RECT tiny = {0, 0, 0, 0};
  SetConsoleWindowInfo(out, TRUE, &tiny);
  SetConsoleScreenBufferSize(out, {columns, rows});
  const SMALL_RECT window = {0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
  SetConsoleWindowInfo(out, TRUE, &window);
  CloseHandle(out);
}

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "grow") == 0) {
    Sleep(2000);
    SizeConsole(80, 25);
    return 0;
  }
  SizeConsole(50, 15);
  char command[MAX_PATH + 8];
  GetModuleFileNameA(nullptr, command, MAX_PATH);
  std::strcat(command, " grow");
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  PROCESS_INFORMATION process = {};
  CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                 &process);
  return 0;
}
