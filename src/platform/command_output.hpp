#pragma once

#include <string_view>

namespace qorvel {

/// Where the command interpreter's output goes: text written at a cursor that moves on, in
/// lines, as on the console it runs in.
class CommandOutput {
 public:
  /// Puts the bytes at the cursor.
  virtual void Write(std::string_view text) = 0;
  /// Cursor to the start of the next line.
  virtual void EndLine() = 0;
  /// Cursor back to the start of its line.
  virtual void ReturnToLineStart() = 0;
  /// Shows what was written now.
  virtual void Present() = 0;
  /// Shows what was written if a while has passed since it was last shown: for long output.
  virtual void Refresh() = 0;

 protected:
  ~CommandOutput() = default;
};

}  // namespace qorvel
