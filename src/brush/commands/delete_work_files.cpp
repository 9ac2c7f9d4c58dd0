#include "brush/commands/commands.hpp"
#include "platform/console/palette.hpp"
#include "platform/host.hpp"
#include "platform/work_file_hold.hpp"
#include "shell/screen/main_screen.hpp"

namespace qorvel {

void DeleteWorkFiles(BrushSession& /*session*/, Console& console) {
  console.MoveCursor(1, layout::kFirstMessageRow);
  console.SetForeground(colour::kLightGreen);
  console.Write("QORVEL is removing temporary files.");
  console.Pause(500);
  // The work files this run holds go too: a held file cannot be deleted on every host.
  ReleaseWorkFileHolds();
  // Only error lines reach the screen, at the cursor behind the message; files this program
  // holds open are skipped, and so are those another program holds.
  KeepHeldWorkFilesFromDeletion();
  RunCommandInterpreter(console, FindEnvironmentValue("comspec"), kDeleteWorkFilesCommand);
  LetHeldWorkFilesBeDeleted();
  ClearMessageArea(console);
}

}  // namespace qorvel
