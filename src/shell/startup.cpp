#include "shell/startup.hpp"

#include "brush/commands.hpp"
#include "platform/host.hpp"
#include "platform/palette.hpp"
#include "platform/runtime_error.hpp"
#include "shell/console_profile.hpp"
#include "shell/main_screen.hpp"
#include "version.hpp"

namespace qorvel {

namespace {

// "QORVEL v. 2.1": the title carries the version's major and minor numbers.
void WriteTitle(Console& console) {
  console.Write("QORVEL v. ");
  console.Write(kShortVersion);
}

void SelectCodePage(Console& console) {
  console.Write("Select codepage...");
  console.EndLine();
  RunCommandInterpreter(console, FindEnvironmentValue("comspec"), "/c chcp 866");
}

void ShowTitle(Console& console) {
  console.SetForeground(colour::kYellow);
  WriteTitle(console);
  console.Write(".");
  console.EndLine();
  console.SetForeground(colour::kWhite);
  console.Write("Searching for the console attributes registry key...");
  console.EndLine();
  console.Pause(500);
}

// The texts of the main screen that never change; DrawScreen paints the rest.
void DrawFixedTexts(Console& console) {
  console.SetForeground(colour::kLightGreen);
  console.ClearScreen();
  console.MoveCursor(1, 1);
  console.SetForeground(colour::kYellow);
  WriteTitle(console);
  console.MoveCursor(30, 5);
  console.Write("Textures list:");
  console.SetForeground(colour::kWhite);
  for (int slot = 1; slot <= kMaxTextures; ++slot) {
    console.MoveCursor(30, slot + 6);
    console.WriteNumber(slot);
    console.Write(".");
  }
  console.MoveCursor(30, 16);
  console.SetForeground(colour::kYellow);
  console.Write("Total: ");
  console.SetForeground(colour::kWhite);
  console.Write("0");
}

}  // namespace

void RunTool(ToolState& state, Console& console, const HostName* startFile) {
  console.ClearScreen();
  SelectCodePage(console);
  ShowTitle(console);
  EnsureConsoleProfile(state, console);
  ResetToolState(state);
  DrawFixedTexts(console);
  DrawScreen(state, console);
  if (startFile) {
    OpenNamedSource(state, console, *startFile);
    DrawScreen(state, console);
  }
  KeyLoop(state, console);
}

void ShutDown(ToolState& state, Console& console) {
  if (!NoSourceOpen(state)) CloseSource(state, console);
  console.SetForeground(colour::kLightGrey);
  console.SetBackground(colour::kBlack);
  console.ClearScreen();
  console.Write("QORVEL ");
  console.Write(kShortVersion);
  console.Write(" shutdown...");
  console.Pause(500);
  console.Present();
  throw ProgramEnd{0, {}};
}

}  // namespace qorvel
