#include "brush/polygon_list.hpp"
#include "platform/console/palette.hpp"
#include "platform/host_name.hpp"
#include "platform/work_file_hold.hpp"
#include "platform/work_file_removal.hpp"
#include "shell/commands/commands.hpp"
#include "shell/screen/main_screen.hpp"

namespace qorvel {
namespace {

/// The files ending in ".tex" that stay, by why.
struct StayingFiles {
  int withoutPolygons = 0;  ///< not work files: neither empty nor a polygon header first
  int heldElsewhere = 0;    ///< work files another program holds
};

/// Removes the file at `name` where it can be a work file and no other program holds it;
/// counts it in `staying` where it stays for a reason the screen gives. A work file this
/// program still holds open (a failed save leaves some so) stays too, as its exclusive open
/// keeps it on every host, and goes unsaid: the lines tell of other programs' files.
void RemoveIfWorkFile(const HostName& name, StayingFiles& staying) {
  // A polygon header is told by its first six bytes; a whole line is as much as one holds.
  char start[kLineCapacity];
  std::size_t got = 0;
  TexFileCandidate file;
  switch (file.Open(name, start, sizeof start, got)) {
    case WorkFileStart::kRead:
      break;
    case WorkFileStart::kHeldElsewhere:
      ++staying.heldElsewhere;
      return;
    case WorkFileStart::kHeldHere:
    case WorkFileStart::kUnreadable:
      return;
  }
  if (!CanBeWorkFile(std::string_view(start, got))) {
    ++staying.withoutPolygons;
    return;
  }
  if (file.Remove() == WorkFileRemoval::kHeldElsewhere) ++staying.heldElsewhere;
}

/// "N <one or many> <words>" from column 1 of `row`.
void WriteCountLine(Console& console, int row, int count, std::string_view one,
                    std::string_view many) {
  console.MoveCursor(1, row);
  console.WriteNumber(count);
  console.Write(count == 1 ? one : many);
}

/// Says in yellow on the rows below the first message what stays and why, and pauses so it
/// can be read; says nothing when nothing stays.
void ShowStayingFiles(Console& console, const StayingFiles& staying) {
  if (staying.withoutPolygons == 0 && staying.heldElsewhere == 0) return;
  console.SetForeground(colour::kYellow);
  int row = layout::kSecondMessageRow;
  if (staying.withoutPolygons > 0) {
    WriteCountLine(console, row++, staying.withoutPolygons,
                   " file ending in .tex stays: it holds no polygons.",
                   " files ending in .tex stay: they hold no polygons.");
  }
  if (staying.heldElsewhere > 0) {
    WriteCountLine(console, row, staying.heldElsewhere,
                   " work file stays: another program holds it.",
                   " work files stay: another program holds them.");
  }
  console.Pause(1000);
}

}  // namespace

void DeleteWorkFiles(Console& console) {
  console.MoveCursor(1, layout::kFirstMessageRow);
  console.SetForeground(colour::kLightGreen);
  console.Write("QORVEL is removing temporary files.");
  console.Pause(500);
  // The work files this run holds go too: a held file cannot be deleted on every host.
  ReleaseWorkFileHolds();
  // Only a file that can be a work file goes: a TeX source shares the ending.
  StayingFiles staying;
  HostName name;
  for (TexFileSearch search; search.Next(name);) RemoveIfWorkFile(name, staying);
  ShowStayingFiles(console, staying);
  ClearMessageArea(console);
}

}  // namespace qorvel
