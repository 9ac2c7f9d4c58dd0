#include "shell/console_profile.hpp"

#include <string>
#include <string_view>

#include "platform/console/palette.hpp"
#include "platform/host.hpp"
#include "platform/line.hpp"
#include "platform/profile_store.hpp"
#include "platform/runtime_error.hpp"

namespace qorvel {

namespace {

constexpr int kRestartPause = 2000;

constexpr std::string_view kMissingText =
    "No window/language data found in system registry for this image path.";
constexpr std::string_view kWritingText = "Writing default entries... ";
constexpr std::string_view kDoneText = "done. Please restart the program.";
constexpr std::string_view kFailedText = "failed: ";

/// "console\" and the executable's path with every "\" made "_", cut to a Line's capacity.
void BuildProfileKey(Line& key) {
  key.Assign("console\\");
  const Line path = ExecutablePath();
  for (size_t i = 0; i < path.size(); ++i) key.Append(path[i] == '\\' ? '_' : path[i]);
}

/// The profile could not be stored: said on the same line, and start-up goes on with the
/// console as it is.
void ReportFailedWrite(Console& console, const std::string& reason) {
  console.SetForeground(colour::kLightRed);
  console.Write(kFailedText);
  console.Write(reason);
  console.Write(".");
  console.Pause(kRestartPause);
}

/// The two message lines again, for the normal screen once the program has ended.
std::string Afterword() {
  std::string text(kMissingText);
  text += '\n';
  text += kWritingText;
  text += kDoneText;
  text += '\n';
  return text;
}

}  // namespace

void EnsureConsoleProfile(Console& console) {
  Line key;
  BuildProfileKey(key);
  if (profile_store::HasProfile(key.view(), kDefaultConsoleProfile)) return;
  console.SetForeground(colour::kLightRed);
  console.Write(kMissingText);
  console.EndLine();
  console.SetForeground(colour::kWhite);
  console.Write(kWritingText);
  if (!profile_store::WriteProfile(key.view(), kDefaultConsoleProfile)) {
    ReportFailedWrite(console, profile_store::FailureReason());
    return;
  }
  console.Write(kDoneText);
  console.Pause(kRestartPause);
  throw ProgramEnd{0, Afterword(), true};
}

}  // namespace qorvel
