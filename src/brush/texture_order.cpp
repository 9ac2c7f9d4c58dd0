#include "brush/commands.hpp"
#include "platform/palette.hpp"
#include "shell/main_screen.hpp"

namespace qorvel {

namespace {

// Exchanges two slots of the texture table through workText, the highlight going with the
// texture at `from`.
void ExchangeTextures(ToolState& state, int from, int to) {
  state.workText = state.textureNames[from];
  state.textureNames[from] = state.textureNames[to];
  state.textureNames[to] = state.workText;
  state.selectedTexture = static_cast<uint8_t>(to);
}

}  // namespace

void BeginOrdering(ToolState& state, Console& console) {
  if (state.textureCount < 1) {
    console.SetForeground(colour::kLightRed);
    WriteLines(console, layout::kFirstMessageRow,
               {"No data: file is not open, incorrect T3D format or empty,",
                "or the textures of brush were not listed."});
    console.Pause(1000);
    ClearMessageArea(console);
    return;
  }
  state.orderingMode = true;
  // A listing since the last ordering may have left fewer rows than the highlighted one;
  // an exchange there would move a name out of the listed slots.
  if (state.selectedTexture > state.textureCount) {
    state.selectedTexture = static_cast<uint8_t>(state.textureCount);
  }
  if (state.selectedTexture < 1) state.selectedTexture = 1;
  console.MoveCursor(1, layout::kFirstMessageRow);
  console.SetBackground(colour::kBlack);
  console.SetForeground(colour::kYellow);
  console.Write(kOrderingLine);
}

void MoveTextureUp(ToolState& state) {
  if (state.textureCount < 1) return;
  const int selected = state.selectedTexture;
  // On the first row the first and the last texture change places.
  ExchangeTextures(state, selected, selected > 1 ? selected - 1 : state.textureCount);
}

void MoveTextureDown(ToolState& state) {
  if (state.textureCount < 1) return;
  const int selected = state.selectedTexture;
  // On the last row the last and the first texture change places.
  ExchangeTextures(state, selected, selected < state.textureCount ? selected + 1 : 1);
}

}  // namespace qorvel
