#include "brush/brush_session.hpp"

namespace qorvel {

namespace {

bool NameLeadsTo(const BrushSession& session, const hostfile::Identity& opened) {
  return hostfile::SameFile(hostfile::IdentityOfName(session.sourceFile.hostName()), opened);
}

}  // namespace

bool SourceNameLeadsToOpenFile(const BrushSession& session) {
  return NameLeadsTo(session, session.sourceFile.Identity());
}

// The name is looked at before the open, so that a source found moved or gone stays open as
// it was (moved back, it reads again), and the file opened after it, for one put in its
// place in between.
bool ReopenSource(BrushSession& session, const hostfile::Identity& opened) {
  LineFile& source = session.sourceFile;
  if (!NameLeadsTo(session, opened)) return false;
  source.OpenForReading(Use::kTolerant);
  if (source.TakeResult() == result::kOk && hostfile::SameFile(source.Identity(), opened)) {
    return true;
  }
  if (source.IsOpen()) source.Close(Use::kTolerant);
  source.TakeResult();
  return false;
}

void ResetBrushSession(BrushSession& session) {
  session.sourceName = kNoSourceName;
  session.textureCount = 0;
  for (int slot = 1; slot <= kMaxTextures; ++slot) session.textureNames[slot].Clear();
}

}  // namespace qorvel
