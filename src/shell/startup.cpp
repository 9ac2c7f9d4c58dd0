/*
 * Takes the console from a cleared screen to the key loop. The state is reset before the first
 * DrawScreen, which reads it, and the fixed texts go on before that because drawing them clears
 * the screen.
 */
#include "shell/startup.hpp"

#include "platform/console/palette.hpp"
#include "platform/host.hpp"
#include "shell/commands/commands.hpp"
#include "shell/console_profile.hpp"
#include "shell/key_loop.hpp"
#include "shell/screen/main_screen.hpp"

namespace qorvel {

namespace {

void SelectCodePage(Console& console) {
  console.Write("Select codepage...");
  console.EndLine();
  SelectConsoleCodePage(console);
}

void ShowTitle(Console& console) {
  console.SetForeground(colour::kYellow);
  WriteTitle(console);
  console.Write(".");
  console.EndLine();
  console.SetForeground(colour::kWhite);
  console.Write("Searching for the console attributes registry key...");
  console.EndLine();
  // Keeps the title readable for half a second before start-up goes on.
  console.Pause(500);
}

}  // namespace

void RunTool(ToolState& state, Console& console, const HostName* startFile) {
  console.ClearScreen();
  SelectCodePage(console);
  ShowTitle(console);
  EnsureConsoleProfile(console);
  ResetToolState(state);
  DrawFixedTexts(console);
  DrawScreen(state.brush, state.menu, console);
  if (startFile) {
    OpenNamedSource(state.brush, console, *startFile);
    // The first drawing came before the file was opened, so the session is painted again.
    DrawScreen(state.brush, state.menu, console);
  }
  KeyLoop(state, console);
}

}  // namespace qorvel
