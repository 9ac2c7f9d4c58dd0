// The check before a Save: the work files hold what a Split of the open source would write
// into them now, polygon for polygon, so a Save never writes another brush's polygons, an
// earlier state of this one's or a set that two Splits left between them.

#include <algorithm>

#include "brush/brush_loops.hpp"

namespace qorvel {

namespace {

/// Follows each slot's work file along the polygons the source gives that slot.
class WorkFileMatcher {
 public:
  explicit WorkFileMatcher(std::span<LineFile> workFiles) : workFiles_(workFiles) {}

  /// `text` is a polygon's lines, each followed by CR LF: each must be the next line its
  /// slot's work file gives.
  void Take(int slot, std::string_view text) {
    if (!matching_) return;
    LineFile& workFile = workFiles_[static_cast<std::size_t>(slot) - 1];
    if (workFile.SkipIfNext(text)) return;
    std::string_view line;
    while (!text.empty()) {
      const std::size_t end = text.find('\r');
      if (!workFile.NextView(line) || line != text.substr(0, end)) {
        matching_ = false;
        return;
      }
      text.remove_prefix(end + 2);
    }
  }

  /// True when every polygon matched and no work file has a byte left, not even behind a
  /// Ctrl-Z, which no Split writes: the save copies exactly the bytes checked.
  bool Matched() {
    return matching_ && std::all_of(workFiles_.begin(), workFiles_.end(), [](LineFile& workFile) {
             return workFile.AtEnd() && workFile.BytesRead() == workFile.SizeAtOpen();
           });
  }

 private:
  std::span<LineFile> workFiles_;
  bool matching_ = true;
};

}  // namespace

bool WorkFilesMatchSource(LineFile& source, std::span<const Line> names,
                          std::span<LineFile> workFiles, PolygonBuffer& polygon,
                          ProgressReport progress) {
  WorkFileMatcher matcher(workFiles);
  const auto take = [&matcher](int slot, std::string_view text) { matcher.Take(slot, text); };
  SplitLosses unreported;  // the check compares what a Split writes, losses and all
  SplitPolygons(source, names, static_cast<int>(workFiles.size()), take, polygon, progress,
                unreported);
  const bool matched = matcher.Matched();
  for (LineFile& workFile : workFiles) workFile.ReadFromStart();
  return matched;
}

}  // namespace qorvel
