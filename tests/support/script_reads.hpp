#pragma once

// The second program's part in the tests of the script options' shared reads, on either
// host: what another user's --list, --regroup and screen meet while the first program reads
// or holds brush.t3d, a brush of the textures A and B. Each leaves "second-program-ran"
// behind for the first program to find.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "brush_fixture.hpp"
#include "script/script_commands.hpp"
#include "shell/commands/commands.hpp"
#include "support/script_run.hpp"

namespace qorvel::testing {

/// The screen's Open file of brush.t3d: true when it opened the file.
inline bool ScreenOpensTheBrush() {
  ScriptedTerminal terminal(KeyScript().Type("brush.t3d").Enter().keys());
  Console console(terminal);
  auto state = std::make_unique<ToolState>();
  ResetToolState(*state);
  OpenSource(state->brush, state->nameInput, console);
  return state->brush.sourceName.view() == "brush.t3d";
}

/// While the first program's script run reads brush.t3d: this one's --list reads it too,
/// and its screen cannot open it.
inline void ReadsBesideAScriptRun() {
  const CommandReply listed = script::ListBrush(Argument("brush.t3d"));
  EXPECT_EQ(listed.exitCode, 0) << listed.standardError;
  EXPECT_EQ(listed.standardOutput, "1. A\n2. B\n");
  EXPECT_FALSE(ScreenOpensTheBrush()) << "the screen opened what a script run reads";
  std::ofstream("second-program-ran") << "done";
}

/// While the first program's screen holds brush.t3d: this one's --list and --regroup
/// cannot open it, and say so.
inline void ScriptRefusedBesideTheScreen() {
  const std::string refusal =
      "qorvel: brush.t3d: cannot open (File is in use by another program)\n";
  const CommandReply listed = script::ListBrush(Argument("brush.t3d"));
  EXPECT_EQ(listed.exitCode, 1);
  EXPECT_EQ(listed.standardOutput, "");
  EXPECT_EQ(listed.standardError, refusal);
  const CommandReply regrouped = Regroup("brush.t3d", "B");
  EXPECT_EQ(regrouped.exitCode, 1);
  EXPECT_EQ(regrouped.standardError, refusal);
  std::ofstream("second-program-ran") << "done";
}

}  // namespace qorvel::testing
