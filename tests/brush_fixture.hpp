#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "shell/commands/commands.hpp"
#include "support/session.hpp"

// Polygon lists for the brush command tests, written with CR LF as a brush export has them.

namespace qorvel::testing {

/// `lines` joined, each followed by CR LF.
inline std::string CrLf(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (const auto line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

/// `prefix` and then the digits of `n`, as "T12". Built by appending: GCC 12 at -O3 takes
/// `"T" + std::to_string(n)` for an overlapping copy (-Wrestrict).
inline std::string Numbered(std::string_view prefix, long n) {
  std::string text(prefix);
  text += std::to_string(n);
  return text;
}

/// One polygon of `texture` with two body lines that carry `tag`, so tests can tell
/// polygons of the same texture apart.
inline std::string Polygon(std::string_view texture, std::string_view tag) {
  const std::string t(tag);
  return CrLf({"   Begin Polygon Texture=" + std::string(texture) + " Flags=32",
               "      Origin   +00" + t + ".000000,+00000.000000,+00000.000000",
               "      Vertex   +00" + t + ".000000,+00128.000000,+00000.000000", "   End Polygon"});
}

/// A whole polygon list: the begin line, `polygons` and the end line.
inline std::string PolyList(std::initializer_list<std::string> polygons) {
  std::string text = "Begin PolyList\r\n";
  for (const auto& polygon : polygons) text += polygon;
  return text + "End PolyList\r\n";
}

/// Expects `text` from column 1 of `row`, in `colour` on black, on the screen of the first
/// pause that showed it, and that pause to last `milliseconds`.
inline void ExpectMessage(const Session& session, std::string_view text, int row, int colour,
                          int milliseconds) {
  const PauseRecord* pause = session.FindPause(text, row);
  ASSERT_NE(pause, nullptr) << "no pause showed \"" << text << "\" on row " << row;
  const int length = static_cast<int>(text.size());
  EXPECT_EQ(TextAt(pause->screen, 1, row, length), text) << "not from column 1";
  EXPECT_TRUE(SpanHasColours(pause->screen, 1, row, length, colour, 0))
      << "colours of \"" << text << "\"";
  EXPECT_EQ(pause->milliseconds, milliseconds) << "pause after \"" << text << "\"";
}

/// Lets go of every file the last run still holds, as the program's end does: a host that
/// holds its files exclusively lets nobody else read them before. The state, the screen and
/// the pauses start afresh.
inline void ReleaseFiles(Session& session) { session.Prepare(); }

/// True when rows 20 to 23 are blank: every command clears the message area at its end.
inline bool MessageAreaBlank(const Screen& screen) {
  for (int row = 20; row <= 23; ++row) {
    if (!TrimmedRow(screen, row).empty()) return false;
  }
  return true;
}

/// A session prepared for running commands directly, with brush.t3d opened and listed.
inline void OpenAndListDirectly(Session& session, const std::string& source) {
  session.WriteFile("brush.t3d", source);
  session.Prepare(KeyScript().Type("brush.t3d").Enter().Type("out.t3d").Enter());
  ResetToolState(session.state());
  OpenSource(session.state().brush, session.state().nameInput, session.console());
  ListTextures(session.state().brush, session.console());
}

/// Opens the source the console's keys name, lists and splits it, from the start values.
inline void SplitIn(ToolState& state, Console& console) {
  ResetToolState(state);
  OpenSource(state.brush, state.nameInput, console);
  ListTextures(state.brush, console);
  SplitTextures(state.brush, console);
}

/// The refusal of a Split in `terminal`'s last pause, as SplitTextures shows it when another
/// program holds the work file of texture A.
inline void ExpectInUseRefusal(const ScriptedTerminal& terminal) {
  ASSERT_FALSE(terminal.pauses().empty());
  const PauseRecord& pause = terminal.pauses().back();
  const std::string text = "Texture A: work file in use by another QORVEL, nothing was split.";
  EXPECT_EQ(TextAt(pause.screen, 1, 20, static_cast<int>(text.size())), text);
  EXPECT_TRUE(SpanHasColours(pause.screen, 1, 20, static_cast<int>(text.size()), 12, 0));
  EXPECT_EQ(pause.milliseconds, 1000);
}

/// The second program's part while the first holds the work files its Split wrote, A.tex
/// among them with one polygon "A", "1": A.tex still reads as an editor would read it, and
/// a Split of other.t3d refuses, keeping no work file. Leaves "second-program-ran" behind
/// for the first program to find.
inline void SplitRefusedWhileAnotherHolds() {
  std::ifstream editor("A.tex", std::ios::binary);
  std::stringstream seen;
  seen << editor.rdbuf();
  EXPECT_EQ(seen.str(), Polygon("A", "1")) << "a held work file still reads";

  ScriptedTerminal terminal(KeyScript().Type("other.t3d").Enter().keys());
  Console console(terminal);
  auto state = std::make_unique<ToolState>();
  SplitIn(*state, console);
  ExpectInUseRefusal(terminal);
  EXPECT_FALSE(state->brush.workFiles[1].IsOpen());
  state.reset();
  std::ofstream("second-program-ran") << "done";
}

/// The second program's Delete texture files in the folder the first works in: it writes
/// what its pauses showed on rows 21 and 22 to "second-program-ran", one pause a line,
/// "milliseconds|row 21|row 22", and expects every text there in yellow.
inline void DeleteAndRecordWhatStays() {
  ScriptedTerminal terminal;
  Console console(terminal);
  auto state = std::make_unique<ToolState>();
  ResetToolState(*state);
  DeleteWorkFiles(console);
  std::ofstream shown("second-program-ran", std::ios::binary);
  for (const PauseRecord& pause : terminal.pauses()) {
    shown << pause.milliseconds;
    for (const int row : {21, 22}) {
      const std::string text = TrimmedRow(pause.screen, row);
      if (!text.empty()) {
        EXPECT_TRUE(SpanHasColours(pause.screen, 1, row, static_cast<int>(text.size()), 14, 0))
            << text;
      }
      shown << '|' << text;
    }
    shown << '\n';
  }
}

}  // namespace qorvel::testing
