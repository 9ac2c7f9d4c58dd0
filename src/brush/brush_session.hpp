#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "brush/brush_loops.hpp"
#include "platform/file_state.hpp"
#include "platform/line.hpp"
#include "platform/line_file.hpp"

namespace qorvel {

/// A table of `N` slots numbered 1 to N, as the tool counts them.
template <typename T, int N>
class SlotTable {
 public:
  T& operator[](int slot) { return slots_[slot - 1]; }
  const T& operator[](int slot) const { return slots_[slot - 1]; }
  std::span<T, N> all() { return slots_; }
  std::span<const T, N> all() const { return slots_; }

 private:
  T slots_[N];
};

/// What the menu's commands work on, one for the run: the source, its texture table and
/// their work files. The screen draws from it; what the menu highlights is the screen's own.
struct BrushSession {
  /// Name of the open source as typed; "none" means no source is open.
  Line sourceName;
  /// The source, bound to sourceName while a source is open.
  LineFile sourceFile;
  /// The target of Save as.
  LineFile saveAsFile;
  /// The polygon being split, and its texture slot.
  PolygonBuffer polygon;
  /// Number of listed textures, 0 to kMaxTextures.
  int16_t textureCount = 0;
  /// The texture table, in its current order.
  SlotTable<Line, kMaxTextures> textureNames;
  /// workFiles[i] serves the work file of textureNames[i].
  SlotTable<LineFile, kMaxTextures> workFiles;
  /// The work files the last Split wrote, as it left them.
  std::array<WrittenWorkFile, kMaxTextures> writtenWorkFiles;
  /// The source as the last Split read it, or as a Save over it since left it: while the
  /// source and writtenWorkFiles still stand so, the work files hold its polygons.
  hostfile::Identity splitSource;
};

/// What sourceName holds, and the source line shows, while no source is open.
inline constexpr std::string_view kNoSourceName = "none";

/// True while no source is open: sourceName is exactly "none".
inline bool NoSourceOpen(const BrushSession& session) {
  return session.sourceName == kNoSourceName;
}

/// True while the source's name still leads to the file open as the source: it was neither
/// moved nor removed, and no other file took its name. False with the source not open.
bool SourceNameLeadsToOpenFile(const BrushSession& session);

/// Opens the source again through its name, at its first line, as List, Split and the saves'
/// check read it: where the name leads to the file `opened` identifies (the open source's, by
/// default). False where it does not or the open fails: a source found so before the open is
/// left as it was, one found so after it closed.
bool ReopenSource(BrushSession& session, const hostfile::Identity& opened);
inline bool ReopenSource(BrushSession& session) {
  return ReopenSource(session, session.sourceFile.Identity());
}

/// Gives the session its start values: no source, an empty texture table.
void ResetBrushSession(BrushSession& session);

}  // namespace qorvel
