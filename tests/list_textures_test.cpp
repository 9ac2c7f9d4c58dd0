/*
 * Runs the List command over small brush files and checks which texture names it keeps, in what
 * order, and what it paints. The screen tests play keys in a fresh Session, as a rule opening a
 * source and choosing List, and then compare the brush's name table with the cells the run left on
 * the screen. The last test calls the listing functions directly on a LineFile, so that the
 * table's capacity can differ from the eight slots of the screen.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brush_fixture.hpp"

namespace qorvel {
namespace {

using testing::CellAt;
using testing::CrLf;
using testing::ExpectMessage;
using testing::KeyScript;
using testing::MessageAreaBlank;
using testing::Polygon;
using testing::PolyList;
using testing::Session;
using testing::SpanHasColours;
using testing::TextAt;
namespace entry = testing::entry;

// Slots count from 1, so the loop starts there and takes in textureCount itself: a count of 2
// gives slots 1 and 2. Whatever lies in slots past the count is not looked at.
std::vector<std::string> Table(const ToolState& state) {
  std::vector<std::string> names;
  for (int slot = 1; slot <= state.brush.textureCount; ++slot) {
    names.emplace_back(state.brush.textureNames[slot].view());
  }
  return names;
}

/// Opens `source` from a file and lists it.
void OpenAndList(Session& session, const std::string& source) {
  session.WriteFile("brush.t3d", source);
  session.Run(KeyScript().Open("brush.t3d").Command(entry::kList));
}

TEST(ListTextures, ShowsEachNameOnceInOrderOfFirstAppearanceWithTheTotal) {
  Session session;
  OpenAndList(session, PolyList({Polygon("A", "1"), Polygon("B", "2"), Polygon("A", "3")}));

  EXPECT_EQ(Table(session.state()), (std::vector<std::string>{"A", "B"}));
  const Screen& screen = session.screen();
  // Two columns are read for a one-letter name, so the blank after it is checked too.
  EXPECT_EQ(TextAt(screen, 33, 7, 2), "A ");
  EXPECT_EQ(TextAt(screen, 33, 8, 2), "B ");
  EXPECT_EQ(CellAt(screen, 33, 7).foreground, 2);
  // Three polygons hold two different names, so the second A must not raise the total.
  EXPECT_EQ(TextAt(screen, 37, 16, 2), "2 ");
  EXPECT_EQ(CellAt(screen, 37, 16).foreground, 15);
  EXPECT_TRUE(MessageAreaBlank(screen));
  EXPECT_TRUE(session.state().brush.sourceFile.IsOpenForReading());
}

struct TableCase {
  const char* what;
  std::string source;
  std::vector<std::string> expected;
};

TEST(ListTextures, BuildsTheTableByTheNameRules) {
  const std::string longName(275, 'L');
  // Two expected values follow from character positions. A header without the texture word yields
  // the text after its first seven characters: "   Begin Polygon" has "   Begi" there, so the name
  // is the eighth, "n", up to the next blank. The long header is 25 characters up to and including
  // "Texture=" plus 275 of name, 300 in all; cut at 255 it leaves 230 of the name.
  const TableCase cases[] = {
      {"names differing in letter case are two textures",
       PolyList({Polygon("Stone", "1"), Polygon("stone", "2"), Polygon("STONE", "3")}),
       {"Stone", "stone", "STONE"}},
      {"a polygon after the end-of-list line counts",
       PolyList({Polygon("A", "1")}) + Polygon("Late", "2"),
       {"A", "Late"}},
      {"a header without the texture word gives n",
       PolyList({Polygon("A", "1")}) + CrLf({"   Begin Polygon Flags=8", "   End Polygon"}),
       {"A", "n"}},
      {"an empty name is not listed while the table has room",
       PolyList({Polygon("", "1"), Polygon("B", "2")}),
       {"B"}},
      {"a 300-character header is cut at 255 and the next line read whole",
       PolyList({Polygon(longName, "1"), Polygon("Next", "2")}),
       {std::string(255 - 25, 'L'), "Next"}},
      {"lines with other indentation hold no header",
       CrLf({"Begin PolyList", "\tBegin Polygon Texture=A", "    Begin Polygon Texture=B",
             "End PolyList"}),
       {}},
      {"only LF and lone CR line ends",
       "Begin PolyList\n   Begin Polygon Texture=A\r   End Polygon\nEnd PolyList",
       {"A"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Session session;
    OpenAndList(session, c.source);
    EXPECT_EQ(Table(session.state()), c.expected);
    // One column is enough while each case expects fewer than ten names; the case with no header
    // must show 0.
    EXPECT_EQ(TextAt(session.screen(), 37, 16, 1), std::to_string(c.expected.size()));
  }
}

// T1 to T7 and Eighth fill the table. Ninth_long is new and replaces Eighth in slot 8, the second
// T1 is already known and changes nothing, and Tenth replaces Ninth_long. The count stays at 8
// throughout.
TEST(ListTextures, BeyondEightNamesTheLastNewOneTakesSlotEightOnRowFifteen) {
  Session session;
  OpenAndList(
      session,
      PolyList({Polygon("T1", "1"), Polygon("T2", "2"), Polygon("T3", "3"), Polygon("T4", "4"),
                Polygon("T5", "5"), Polygon("T6", "6"), Polygon("T7", "7"), Polygon("Eighth", "8"),
                Polygon("Ninth_long", "9"), Polygon("T1", "1"), Polygon("Tenth", "10")}));

  EXPECT_EQ(Table(session.state()),
            (std::vector<std::string>{"T1", "T2", "T3", "T4", "T5", "T6", "T7", "Tenth"}));
  const Screen& screen = session.screen();
  EXPECT_EQ(TextAt(screen, 37, 16, 1), "8");
  // The ninth and tenth names went one over the other below the list; the redraw then
  // painted slot 8 on row 14.
  EXPECT_EQ(TextAt(screen, 33, 15, 11), "Tenth_long ");
  // Ten columns take in the five letters of Tenth and the "_long" left over from the longer name
  // before it.
  EXPECT_TRUE(SpanHasColours(screen, 33, 15, 10, 2, 0));
  // Eighth is one letter longer than Tenth, so seven columns show that no letter of it is left on
  // the row.
  EXPECT_EQ(TextAt(screen, 33, 14, 7), "Tenth  ");
}

// With eight names stored, the empty name counts as a new one and takes the last slot from T8. The
// count still says 8, so a slot within the count can be empty.
TEST(ListTextures, OnceTheTableIsFullAnEmptyNameEmptiesSlotEight) {
  Session session;
  OpenAndList(session, PolyList({Polygon("T1", "1"), Polygon("T2", "2"), Polygon("T3", "3"),
                                 Polygon("T4", "4"), Polygon("T5", "5"), Polygon("T6", "6"),
                                 Polygon("T7", "7"), Polygon("T8", "8"), Polygon("", "9")}));
  EXPECT_EQ(session.state().brush.textureCount, 8);
  EXPECT_TRUE(session.state().brush.textureNames[8].empty());
}

TEST(ListTextures, WithoutASourceRefusesAndLeavesTheTable) {
  Session session;
  session.Run(KeyScript().Command(entry::kList));
  ExpectMessage(session, "File is not open, nothing to list.", 20, 12, 1000);
  EXPECT_EQ(session.state().brush.textureCount, 0);
  EXPECT_TRUE(MessageAreaBlank(session.screen()));
}

}  // namespace
}  // namespace qorvel

namespace qorvel {
namespace {

// The List loop over a table of any capacity: the screen's rule of a full table (a new
// name replaces the last slot's) at each size, and a table that grows and is never full.
TEST(ListTextureNames, FillsATableOfTheCapacityItIsGiven) {
  testing::Session session;
  session.WriteFile("brush.t3d",
                    testing::PolyList({testing::Polygon("A", "1"), testing::Polygon("", "2"),
                                       testing::Polygon("B", "3"), testing::Polygon("C", "4"),
                                       testing::Polygon("A", "5"), testing::Polygon("D", "6"),
                                       testing::Polygon("E", "7"), testing::Polygon("D", "8")}));
  // The place told is the slot from 1, or capacity + 1 once the table is full. With capacity 3, A,
  // B and C go to 1, 2 and 3, the second A is known, and D, E and D again each report 4 while they
  // replace the third slot. With capacity 1 even the empty name and the second A are told, since
  // the one slot no longer holds them.
  const struct {
    std::size_t capacity;
    std::vector<int> places;  ///< told of each new name
    std::vector<std::string> names;
  } cases[] = {
      {1, {1, 2, 2, 2, 2, 2, 2, 2}, {"D"}},
      {3, {1, 2, 3, 4, 4, 4}, {"A", "B", "D"}},
      {8, {1, 2, 3, 4, 5}, {"A", "B", "C", "D", "E"}},
      {12, {1, 2, 3, 4, 5}, {"A", "B", "C", "D", "E"}},
  };
  const auto ignore = [](std::size_t) {};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capacity);
    // A new source for each capacity starts reading at the first line; it must be bound to its
    // name before it is opened.
    LineFile source;
    source.Bind(Line("brush.t3d"));
    source.OpenForReading();
    // The old text in each slot shows that listing clears the table first: unused slots must come
    // out empty.
    std::vector<Line> table(c.capacity, Line("old"));
    std::vector<int> places;
    const auto entered = [&places](int place, std::string_view) { places.push_back(place); };
    const int count = ListTextureNames(source, table, entered, ignore);
    EXPECT_EQ(places, c.places);
    ASSERT_EQ(count, static_cast<int>(c.names.size()));
    for (std::size_t slot = 0; slot < table.size(); ++slot) {
      // This table counts from 0, unlike the brush's slots, so the failure text adds 1.
      EXPECT_EQ(table[slot].view(), slot < c.names.size() ? c.names[slot] : "") << slot + 1;
    }
  }

  LineFile source;
  source.Bind(Line("brush.t3d"));
  source.OpenForReading();
  // The growing table must also drop what it held before, and it gives each name once, without the
  // empty one.
  std::vector<Line> every = {Line("old")};
  ListEveryTextureName(source, every, ignore);
  EXPECT_EQ(every, (std::vector<Line>{Line("A"), Line("B"), Line("C"), Line("D"), Line("E")}));
}

}  // namespace
}  // namespace qorvel
