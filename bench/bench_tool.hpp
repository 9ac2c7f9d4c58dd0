#pragma once

#include <memory>
#include <string_view>

#include "platform/console/console.hpp"
#include "shell/tool_state.hpp"
#include "support/scripted_terminal.hpp"

namespace qorvel::bench {

/// The tool as a benchmark drives it: one ToolState on the scripted device, commands called
/// as the key loop calls them, typed names fed from the key script, pauses recorded instead
/// of slept. Work files go to the current directory, as in the program.
class BenchTool {
 public:
  BenchTool();

  /// Open file with `name` typed; throws when the source does not open.
  void Open(std::string_view name);
  /// List brush textures; throws unless `expected` textures were listed.
  void List(int expected);
  void Split();
  /// Save as with `target` typed.
  void SaveAs(std::string_view target);
  void SaveOverSource();

  ToolState& state() { return *state_; }

 private:
  void Type(std::string_view text);

  testing::ScriptedTerminal terminal_;
  Console console_{terminal_};
  std::unique_ptr<ToolState> state_;
};

}  // namespace qorvel::bench
