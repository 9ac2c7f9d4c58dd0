#include "shell/console_profile.hpp"

#include <cstdint>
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

/// A 32-bit value of the default profile.
struct DwordValue {
  std::string_view name;
  uint32_t data;
};

/// The default profile's 32-bit values, in the order they are written: an 80x25 buffer,
/// the window at (20, 20), a 10x18 font of normal weight, white on dark grey pop-ups.
constexpr DwordValue kDwordValues[] = {
    {"insertmode", 0},
    {"historynodup", 0},
    {"screenbuffersize", 0x00190050},
    {"windowposition", 0x00140014},
    {"fontsize", 0x0012000A},
    {"fontfamily", 0x30},
    {"fontweight", 0x190},
    {"popupcolors", 0x8F},
};

/// "console\" and the executable's path with every "\" made "_", cut to a Line's capacity.
void BuildProfileKey(Line& key) {
  key.Assign("console\\");
  const Line path = ExecutablePath();
  for (size_t i = 0; i < path.size(); ++i) key.Append(path[i] == '\\' ? '_' : path[i]);
}

/// Writes the default profile, stopping at the first step that fails. Empty when it was
/// stored, else the host's reason.
std::string WriteDefaultProfile(std::string_view key) {
  if (!profile_store::CreateKey(key)) return profile_store::FailureReason();
  bool written = true;
  for (const DwordValue& value : kDwordValues) {
    written = written && profile_store::SetDword(value.name, value.data);
  }
  written = written && profile_store::SetString("facename", "terminal");
  written = written && profile_store::SetString("lang", "0");
  std::string reason = written ? std::string() : profile_store::FailureReason();
  if (!profile_store::CloseKey() && written) reason = profile_store::FailureReason();
  return reason;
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
  if (profile_store::OpenKeyForReading(key.view())) {
    profile_store::CloseKey();
    return;
  }
  console.SetForeground(colour::kLightRed);
  console.Write(kMissingText);
  console.EndLine();
  console.SetForeground(colour::kWhite);
  console.Write(kWritingText);
  const std::string failure = WriteDefaultProfile(key.view());
  if (!failure.empty()) {
    ReportFailedWrite(console, failure);
    return;
  }
  console.Write(kDoneText);
  console.Pause(kRestartPause);
  throw ProgramEnd{0, Afterword(), true};
}

}  // namespace qorvel
