/*
 * Checks how the texture table is reordered, first by calling the move functions on a hand-made
 * state, then by playing keys through whole sessions. Most session scripts stop without leaving
 * the program, so they run out of keys and the tests inspect the state and screen left at that
 * moment. Expected orders are written as the texture names joined together, such as "BAC".
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brush_fixture.hpp"
#include "shell/commands/commands.hpp"

namespace qorvel {
namespace {

using testing::ExpectMessage;
using testing::KeyScript;
using testing::MessageAreaBlank;
using testing::Polygon;
using testing::PolyList;
using testing::Session;
using testing::SpanHasColours;
using testing::TextAt;
namespace entry = testing::entry;

// Slots count from 1 to textureCount, so slot 0 is not read.
std::string Order(const ToolState& state) {
  std::string order;
  for (int slot = 1; slot <= state.brush.textureCount; ++slot)
    order += state.brush.textureNames[slot].view();
  return order;
}

const std::string kThreeTextures =
    PolyList({Polygon("A", "1"), Polygon("B", "2"), Polygon("C", "3")});

/// Keys that open brush.t3d, list it and enter ordering mode; the test's own keys follow.
KeyScript OrderBrush() {
  // Entering ordering mode needs a listed table, hence the List command first.
  return KeyScript().Open("brush.t3d").Command(entry::kList).Command(entry::kChangeOrder);
}

// One row of the table: the keys pressed with slot `start` selected in A B C, then the order and
// selected slot they must leave.
struct ExchangeCase {
  const char* keys;  // U for PgUp, D for PgDn
  int start;
  std::string order;
  int selected;
};

// The selection follows the moved texture. "DD" from 1 gives BAC with slot 2 selected, then BCA
// with slot 3. At the ends the two outer textures change places and the middle one stays: "U" from
// 1 gives CBA with slot 3 selected, and a second "U" gives CAB with slot 2.
TEST(TextureOrder, ExchangesWithTheNeighbourAndTheEndsWithEachOther) {
  const ExchangeCase cases[] = {
      {"D", 1, "BAC", 2}, {"U", 2, "BAC", 1},  {"DD", 1, "BCA", 3}, {"U", 1, "CBA", 3},
      {"D", 3, "CBA", 1}, {"UU", 1, "CAB", 2}, {"DU", 1, "ABC", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.keys) + " from " + std::to_string(c.start));
    ToolState state;
    state.brush.textureCount = 3;
    state.brush.textureNames[1] = "A";
    state.brush.textureNames[2] = "B";
    state.brush.textureNames[3] = "C";
    state.menu.selectedTexture = static_cast<uint8_t>(c.start);
    for (const char* key = c.keys; *key; ++key) {
      if (*key == 'U') MoveTextureUp(state.brush, state.menu);
      if (*key == 'D') MoveTextureDown(state.brush, state.menu);
    }
    EXPECT_EQ(Order(state), c.order);
    EXPECT_EQ(state.menu.selectedTexture, c.selected);
    // The slot past the table must stay empty, so wrapping round has to use textureCount and not
    // the array's size.
    EXPECT_TRUE(state.brush.textureNames[4].empty());
  }
}

// With one texture, each slot is its own neighbour and both ends, so neither moving the texture
// nor moving the highlight may change anything.
TEST(TextureOrder, WithOneTextureEveryKeyLeavesTheTable) {
  Session session;
  session.WriteFile("brush.t3d", PolyList({Polygon("Only", "1")}));
  session.Run(OrderBrush().PageUp().PageDown().Up().Down());
  EXPECT_TRUE(session.state().menu.orderingMode);
  EXPECT_EQ(Order(session.state()), "Only");
  EXPECT_EQ(session.state().menu.selectedTexture, 1);
}

TEST(TextureOrder, OrderingModeShowsItsLineAndHighlightUntilEnter) {
  Session session;
  session.WriteFile("brush.t3d", kThreeTextures);
  session.Run(OrderBrush().Up().PageUp());
  // A highlighted, Up to the last row, PgUp exchanges C with B: A C B, C on row 2.
  const ToolState& state = session.state();
  EXPECT_TRUE(state.menu.orderingMode);
  EXPECT_EQ(Order(state), "ACB");
  EXPECT_EQ(state.menu.selectedTexture, 2);
  const Screen& screen = session.screen();
  const std::string line = "Ordering mode. PGUP - move up, PGDN - move down, ENTER - done.";
  EXPECT_EQ(TextAt(screen, 1, 20, 62), line);
  EXPECT_TRUE(SpanHasColours(screen, 1, 20, 62, 14, 0));
  // Slot 1 is drawn on row 7, so the selected slot 2 is on row 8.
  EXPECT_TRUE(SpanHasColours(screen, 33, 8, 1, 0, 7)) << "the highlighted row";
  EXPECT_TRUE(SpanHasColours(screen, 33, 7, 1, 10, 0));
  EXPECT_TRUE(SpanHasColours(screen, 33, 9, 1, 10, 0));

  // Enter ends the mode and runs no command, though "Change order" is highlighted.
  session.Run(OrderBrush().PageDown().Enter());
  EXPECT_FALSE(session.state().menu.orderingMode);
  EXPECT_EQ(Order(session.state()), "BAC");
  EXPECT_TRUE(MessageAreaBlank(session.screen()));
  // Row 7 held colour 10 during ordering; back in normal mode it has colour 2.
  EXPECT_TRUE(SpanHasColours(session.screen(), 33, 7, 1, 2, 0));
}

// No file is opened here, so the table is empty when the command runs.
TEST(TextureOrder, WithoutTexturesRefusesAndStaysInNormalMode) {
  Session session;
  session.Run(KeyScript().Command(entry::kChangeOrder));
  ExpectMessage(session, "No data: file is not open, incorrect T3D format or empty,", 20, 12, 1000);
  ExpectMessage(session, "or the textures of brush were not listed.", 21, 12, 1000);
  EXPECT_FALSE(session.state().menu.orderingMode);
  EXPECT_TRUE(MessageAreaBlank(session.screen()));
}

// The selected row outlives the end of ordering mode, and even the closing of the file, so
// entering the mode again must fit it to the current table.
TEST(TextureOrder, StartsOnTheRowWhereTheLastOrderingEndedBroughtIntoRange) {
  Session session;
  session.WriteFile("three.t3d", kThreeTextures);
  // Two polygons share one texture, so listing must give a table of one.
  session.WriteFile("one.t3d", PolyList({Polygon("Solo", "1"), Polygon("Solo", "2")}));
  KeyScript keys;
  keys.Open("three.t3d").Command(entry::kList).Command(entry::kChangeOrder).Down().Enter();
  keys.Command(entry::kChangeOrder).PageDown().Enter();
  session.Run(keys);
  // The second ordering started on row 2, where the first ended: PgDn exchanged B and C.
  EXPECT_EQ(Order(session.state()), "ACB");
  EXPECT_EQ(session.state().menu.selectedTexture, 3);

  // Row 3 is beyond a table of one texture listed afterwards.
  keys.Command(entry::kClose).Open("one.t3d").Command(entry::kList).Command(entry::kChangeOrder);
  keys.PageUp();
  // Run starts from a fresh state, so the longer script replays both earlier orderings and reaches
  // row 3 again before it opens one.t3d.
  session.Run(keys);
  const ToolState& state = session.state();
  EXPECT_EQ(state.brush.textureCount, 1);
  EXPECT_EQ(state.menu.selectedTexture, 1);
  EXPECT_EQ(Order(state), "Solo");
  EXPECT_TRUE(state.brush.textureNames[2].empty() && state.brush.textureNames[3].empty());
}

// PgDn first makes the order BAC, so ABC at the end shows that listing rebuilt the table instead
// of keeping the changed one.
TEST(TextureOrder, ListingAgainRestoresTheOrderOfFirstAppearance) {
  Session session;
  session.WriteFile("brush.t3d", kThreeTextures);
  session.Run(OrderBrush().PageDown().Enter().Command(entry::kList));
  EXPECT_EQ(Order(session.state()), "ABC");
}

}  // namespace
}  // namespace qorvel
