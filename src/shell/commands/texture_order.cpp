#include <utility>

#include "platform/console/palette.hpp"
#include "shell/commands/commands.hpp"
#include "shell/screen/main_screen.hpp"

namespace qorvel {

namespace {

// Exchanges two slots of the texture table, the highlight going with the texture at `from`.
void ExchangeTextures(BrushSession& session, MenuState& menu, int from, int to) {
  std::swap(session.textureNames[from], session.textureNames[to]);
  menu.selectedTexture = static_cast<uint8_t>(to);
}

}  // namespace

void BeginOrdering(const BrushSession& session, MenuState& menu, Console& console) {
  if (session.textureCount < 1) {
    console.SetForeground(colour::kLightRed);
    WriteLines(console, layout::kFirstMessageRow,
               {"No data: file is not open, incorrect T3D format or empty,",
                "or the textures of brush were not listed."});
    console.Pause(1000);
    ClearMessageArea(console);
    return;
  }
  menu.orderingMode = true;
  // A listing since the last ordering may have left fewer rows than the highlighted one;
  // an exchange there would move a name out of the listed slots.
  if (menu.selectedTexture > session.textureCount) {
    menu.selectedTexture = static_cast<uint8_t>(session.textureCount);
  }
  if (menu.selectedTexture < 1) menu.selectedTexture = 1;
  console.MoveCursor(1, layout::kFirstMessageRow);
  console.SetBackground(colour::kBlack);
  console.SetForeground(colour::kYellow);
  console.Write(kOrderingLine);
}

void MoveTextureUp(BrushSession& session, MenuState& menu) {
  if (session.textureCount < 1) return;
  const int selected = menu.selectedTexture;
  // On the first row the first and the last texture change places.
  ExchangeTextures(session, menu, selected, selected > 1 ? selected - 1 : session.textureCount);
}

void MoveTextureDown(BrushSession& session, MenuState& menu) {
  if (session.textureCount < 1) return;
  const int selected = menu.selectedTexture;
  // On the last row the last and the first texture change places.
  ExchangeTextures(session, menu, selected, selected < session.textureCount ? selected + 1 : 1);
}

}  // namespace qorvel
