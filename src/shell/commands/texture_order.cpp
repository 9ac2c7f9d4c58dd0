#include "platform/console/palette.hpp"
#include "shell/commands/commands.hpp"
#include "shell/screen/main_screen.hpp"

namespace qorvel {

namespace {

// Exchanges two slots of the texture table through workText, the highlight going with the
// texture at `from`.
void ExchangeTextures(BrushSession& session, int from, int to) {
  session.workText = session.textureNames[from];
  session.textureNames[from] = session.textureNames[to];
  session.textureNames[to] = session.workText;
  session.selectedTexture = static_cast<uint8_t>(to);
}

}  // namespace

void BeginOrdering(BrushSession& session, Console& console) {
  if (session.textureCount < 1) {
    console.SetForeground(colour::kLightRed);
    WriteLines(console, layout::kFirstMessageRow,
               {"No data: file is not open, incorrect T3D format or empty,",
                "or the textures of brush were not listed."});
    console.Pause(1000);
    ClearMessageArea(console);
    return;
  }
  session.orderingMode = true;
  // A listing since the last ordering may have left fewer rows than the highlighted one;
  // an exchange there would move a name out of the listed slots.
  if (session.selectedTexture > session.textureCount) {
    session.selectedTexture = static_cast<uint8_t>(session.textureCount);
  }
  if (session.selectedTexture < 1) session.selectedTexture = 1;
  console.MoveCursor(1, layout::kFirstMessageRow);
  console.SetBackground(colour::kBlack);
  console.SetForeground(colour::kYellow);
  console.Write(kOrderingLine);
}

void MoveTextureUp(BrushSession& session) {
  if (session.textureCount < 1) return;
  const int selected = session.selectedTexture;
  // On the first row the first and the last texture change places.
  ExchangeTextures(session, selected, selected > 1 ? selected - 1 : session.textureCount);
}

void MoveTextureDown(BrushSession& session) {
  if (session.textureCount < 1) return;
  const int selected = session.selectedTexture;
  // On the last row the last and the first texture change places.
  ExchangeTextures(session, selected, selected < session.textureCount ? selected + 1 : 1);
}

}  // namespace qorvel
