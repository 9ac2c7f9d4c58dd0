// Splitting a brush that spans several read buffers, where most polygons go to their work
// files as blocks and the rest line by line, held to the reference rules: the work files
// and what the polygon buffer, its slot and the last line read are left holding.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

// The reference rules are the fuzzers' own; their coverage attribute is Clang's alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
#include "support/reference_model.hpp"
#pragma GCC diagnostic pop
#include "brush_fixture.hpp"

namespace qorvel {
namespace {

using testing::KeyScript;
using testing::Session;
namespace entry = testing::entry;
namespace ref = fuzz;

constexpr size_t kReadBuffer = LineFile::kReadBlock;

/// A polygon of `bodyLines` body lines, each line ended by `ending`.
std::string PolygonOf(const std::string& texture, int bodyLines, const std::string& ending,
                      std::mt19937& random) {
  std::string text = "   Begin Polygon Texture=" + texture +
                     " Flags=0 Link=" + std::to_string(random() % 100) + ending;
  for (int i = 0; i < bodyLines; ++i) {
    text += "      Vertex   +" + std::to_string(random()) + ".000000" + ending;
  }
  return text + "   End Polygon" + ending;
}

/// Mostly plain polygons of four textures, among them, now and then, every line that must
/// be taken one at a time: other line endings, lines inside a polygon that are no part of
/// it, lines cut at 255, end lines with no header before them, polygons too long for the
/// buffer and ones of textures that overflow the table.
std::string MixedBrush(std::mt19937& random, size_t bytes) {
  const std::string textures[] = {"Stone", "Wood", "Metal", "Glass"};
  std::string text = "Begin PolyList\r\n";
  while (text.size() < bytes) {
    const std::string& texture = textures[random() % 4];
    switch (random() % 40) {
      case 0:
        text += PolygonOf(texture, 3, "\n", random);
        break;
      case 1:
        text += PolygonOf(texture, 2, "\r", random);
        break;
      case 2:
        text += "   Begin Polygon Texture=" + texture + "\r\n\tstray\r\n      " +
                std::string(300, 'x') + "\r\n   End Polygon\r\n";
        break;
      case 3:
        text += "   End Polygon\r\n      Vertex   +1\r\n   END\r\n";
        break;
      case 4:
        text += PolygonOf(texture, 1003 + static_cast<int>(random() % 3), "\r\n", random);
        break;
      case 5:
        // Six more textures overflow the table of eight.
        text += PolygonOf("Extra" + std::to_string(random() % 6), 3, "\r\n", random);
        break;
      default:
        text += PolygonOf(texture, 3 + static_cast<int>(random() % 6), "\r\n", random);
    }
  }
  return text;
}

/// Splits each of `sources` in turn in one run, closing the source between them, and checks
/// the work files of the last split and the state it leaves against the reference rules,
/// which carry the polygon buffer and its slot from one split to the next as the tool does.
void SplitAndCheck(const std::vector<std::string>& sources) {
  Session session;
  KeyScript script;
  for (size_t i = 0; i < sources.size(); ++i) {
    const std::string name = "brush" + std::to_string(i) + ".t3d";
    session.WriteFile(name, sources[i]);
    if (i > 0) script.Command(entry::kClose);
    script.Open(name).Command(entry::kList).Command(entry::kSplit);
  }
  session.Run(script);
  const ToolState& state = session.state();
  ref::SplitCarry carry;
  std::vector<std::string> lines;
  std::vector<std::string> names;
  std::vector<std::string> files;
  for (const std::string& source : sources) {
    lines = ref::ReferenceLines(source);
    names = ref::ReferenceListing(lines);
    files = ref::ReferenceSplit(lines, names, carry);
  }

  ASSERT_EQ(state.brush.textureCount, static_cast<int>(names.size()));
  for (size_t slot = 0; slot < names.size(); ++slot) {
    EXPECT_EQ(session.ReadFile(names[slot] + ".tex"), files[slot]) << names[slot];
  }
  EXPECT_EQ(state.brush.polygon.slot, carry.polygonSlot);
  EXPECT_EQ(state.brush.polygon.lineCount, static_cast<int>(carry.buffer.size()));
  std::string held;
  for (const std::string& line : carry.buffer) held += line + "\r\n";
  EXPECT_EQ(state.brush.polygon.text(), held);
}

TEST(SplitTexturesInBlocks, WritesAndHoldsWhatLineByLineSplittingWould) {
  std::mt19937 random(5);
  const std::string brush =
      MixedBrush(random, 3 * kReadBuffer + 1000) + PolygonOf("Wood", 4, "\r\n", random);
  struct Case {
    const char* what;
    std::vector<std::string> sources;
  };
  // The end-of-list line where the first read block ends: its CR closing the block, or the
  // line running on into the next. The polygons after it stay out.
  const std::string head = MixedBrush(random, kReadBuffer - 50000);
  const std::string tail =
      PolygonOf("Wood", 4, "\r\n", random) + PolygonOf("Stone", 2, "\r\n", random);
  const auto endLineAt = [&](size_t start) {
    return head + std::string(start - head.size() - 2, 'x') + "\r\nEnd PolyList\r\n" + tail;
  };
  const Case cases[] = {
      {"the list ends after a plain polygon", {brush + "End PolyList\r\nafter\r\n"}},
      {"the end-of-list line's CR closes a read block",
       {endLineAt(kReadBuffer - std::string("End PolyList").size() - 1)}},
      {"the end-of-list line runs on into the next block", {endLineAt(kReadBuffer - 6)}},
      {"the file ends after a plain polygon", {brush}},
      {"the file ends inside a polygon", {brush + "   Begin Polygon Texture=Wood\r\n      V\r\n"}},
      {"a Ctrl-Z ends the file inside a polygon",
       {brush + "   Begin Polygon Texture=Wood\r\n      V\x1A\r\n   End Polygon\r\n"}},
      {"end lines before any header write the buffer the split before left",
       {brush, "      Vertex   +2\r\n   End Polygon\r\n" + brush}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SplitAndCheck(c.sources);
  }
}

// Consecutive headers whose texture names differ only just behind the part they share, or
// that hold the word where the one before did not, must each be looked up anew; the same
// name again must keep the slot the lookup gave, also when that name is in no slot.
TEST(SplitTexturesInBlocks, TellsApartHeadersThatShareTheStartOfTheirName) {
  const std::string headers[] = {
      "   Begin Polygon Texture=Wood Flags=0 Link=1",
      "   Begin Polygon Texture=Wood Flags=0 Link=22",
      "   Begin Polygon Texture=Woodx Link=3",
      "   Begin Polygon Texture=Woo",
      "   Begin Polygon Texture=Wood",
      "   Begin Polygon Texture=Wood Texture=Stone",
      "   Begin Polygon texture=Stone",
      "   Begin Polygon TEXTUREXStone Link=4",
      "   Begin Polygon Texture=Nowhere Link=5",
      "   Begin Polygon Texture= Wood",
      "   Begin Polygon Texture=",
      "   Begin Polygon Wood Link=6",
      "   Begin Polygon Wood Link=6 Texture=Metal",
      "   Begin Polygon Texture=Wood Wood",
      "   BeginTexture",
  };
  std::mt19937 random(11);
  std::string brush = "Begin PolyList\r\n";
  while (brush.size() < 2 * kReadBuffer) {
    const std::string ending = random() % 8 == 0 ? "\n" : "\r\n";
    brush += headers[random() % std::size(headers)] + ending + "      Vertex   +1" + ending +
             "   End Polygon" + ending;
  }
  SplitAndCheck({brush + "End PolyList\r\n"});
}

}  // namespace
}  // namespace qorvel
