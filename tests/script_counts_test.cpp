// `--list --counts`: each texture's polygons and the bytes they take in the file, against the
// reference model, whatever the line ends and wherever the read blocks part the file.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "brush_fixture.hpp"
#include "platform/line_file.hpp"
#include "script/script_commands.hpp"
#include "support/script_run.hpp"
// The reference rules are the fuzzers' own; their coverage attribute is Clang's alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
#include "support/reference_model.hpp"
#pragma GCC diagnostic pop

namespace qorvel {
namespace {

using testing::Argument;
using testing::Session;

/// What `--list --counts` prints of `brush` by the reference model (names that print as
/// they are).
std::string ModelCounts(const std::string& brush) {
  const std::vector<std::string> names = fuzz::ReferenceEveryName(fuzz::ReferenceLines(brush));
  const std::vector<fuzz::ReferenceCount> counts = fuzz::ReferenceCounts(brush, names);
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    text += std::to_string(i + 1) + ". " + names[i] + "\t" + std::to_string(counts[i].polygons) +
            "\t" + std::to_string(counts[i].bytes) + "\n";
  }
  return text;
}

CommandReply ListCounts(const std::string& name) {
  return script::ListBrush(Argument(name), script::ListColumns::kNamesAndCounts);
}

/// `lines` each followed by `end`.
std::string Lines(std::initializer_list<std::string_view> lines, std::string_view end) {
  std::string text;
  for (const std::string_view line : lines) {
    text += line;
    text += end;
  }
  return text;
}

const std::string kHeaderA = "   Begin Polygon Texture=A Flags=32";
const std::string kHeaderB = "   Begin Polygon Texture=B";
const std::string kBody = "      Origin   +00001.000000,+00000.000000,+00000.000000";
const std::string kEnd = "   End Polygon";

TEST(ListCounts, PrintsPolygonsAndTheirBytesAfterEachName) {
  Session session;
  // Two polygons of A, 4 lines of 37, 56, 56 and 16 bytes, and one of B: 37, 57, 57 and 16.
  const std::string brush = testing::PolyList(
      {testing::Polygon("A", "1"), testing::Polygon("B", "22"), testing::Polygon("A", "3")});
  session.WriteFile("brush.t3d", brush);
  const CommandReply reply = ListCounts("brush.t3d");
  EXPECT_EQ(reply.exitCode, 0);
  EXPECT_EQ(reply.standardOutput, "1. A\t2\t" + std::to_string(2 * (37 + 56 + 56 + 16)) +
                                      "\n2. B\t1\t" + std::to_string(37 + 57 + 57 + 16) + "\n");
  EXPECT_EQ(reply.standardError, "");
  EXPECT_EQ(reply.standardOutput, ModelCounts(brush));
  // Without --counts, the names alone.
  EXPECT_EQ(script::ListBrush(Argument("brush.t3d")).standardOutput, "1. A\n2. B\n");
}

TEST(ListCounts, CountsTheBytesAsTheFileHoldsThem) {
  const std::string longLine = "      Origin " + std::string(300, '7');
  const struct {
    const char* what;
    std::string brush;
  } cases[] = {
      {"CR LF",
       Lines({"Begin PolyList", kHeaderA, kBody, kEnd, kHeaderB, kEnd, "End PolyList"}, "\r\n")},
      {"LF",
       Lines({"Begin PolyList", kHeaderA, kBody, kEnd, kHeaderB, kEnd, "End PolyList"}, "\n")},
      {"lone CR",
       Lines({"Begin PolyList", kHeaderA, kBody, kEnd, kHeaderB, kEnd, "End PolyList"}, "\r")},
      {"mixed, and no line end at the end",
       kHeaderA + "\r" + kBody + "\n" + kEnd + "\r\n" + kHeaderB + "\n\r" + kEnd},
      {"a line longer than a line holds, counted whole",
       Lines({kHeaderA, longLine, kEnd, kHeaderB, kEnd}, "\n")},
      {"other lines inside a polygon and around it",
       Lines({"Begin Map", kHeaderA, "note", kBody, kEnd, "", kHeaderB, kEnd, "End Map"}, "\r\n")},
      {"a polygon cut short by a header, the list's end or the file's end",
       Lines({kHeaderA, kBody, kHeaderB, kEnd, kHeaderA, kBody, "End PolyList"}, "\r\n") +
           kHeaderB},
      {"lines after an end line are no polygon's",
       Lines({kHeaderA, kEnd, kBody, kEnd, kHeaderB, kBody, kEnd}, "\r\n")},
      {"an empty name counts for none",
       Lines({"   Begin Polygon Texture= Flags=1", kBody, kEnd, kHeaderA, kEnd}, "\r\n")},
      {"polygons behind the end-of-list line are listed, not counted",
       Lines({kHeaderA, kEnd, "End PolyList", kHeaderB, kEnd, kHeaderA, kEnd}, "\r\n")},
      {"a Ctrl-Z ends the text", Lines({kHeaderA, kEnd, kHeaderB}, "\r\n") +
                                     "   En\x1A"
                                     "d Polygon\r\n" +
                                     kHeaderA + "\r\n"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    Session session;
    session.WriteFile("brush.t3d", test.brush);
    const CommandReply reply = ListCounts("brush.t3d");
    EXPECT_EQ(reply.exitCode, 0);
    EXPECT_EQ(reply.standardOutput, ModelCounts(test.brush));
    EXPECT_EQ(reply.standardError, "");
  }
}

// Large brushes of random line ends and textures across many read blocks, and a CR LF whose
// CR closes the first block at each place a polygon's lines may put it.
TEST(ListCounts, MatchesTheModelAcrossReadBlocks) {
  std::mt19937 random(30);
  const char* const ends[] = {"\r\n", "\n", "\r"};
  std::string mixed = "Begin PolyList\r\n";
  while (mixed.size() < 5 * LineFile::kReadBlock) {
    const auto pick = [&random](std::size_t count) {
      return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
    };
    mixed += "   Begin Polygon Texture=T" + std::to_string(pick(40)) + ends[pick(3)];
    for (std::size_t line = pick(6); line > 0; --line) {
      mixed += "      Vertex " + std::string(pick(300), '1') + ends[pick(3)];
    }
    mixed += "   End Polygon";
    mixed += ends[pick(3)];
  }
  std::vector<std::string> brushes = {mixed + "End PolyList\r\n"};
  const std::string_view lines[] = {kHeaderA, kBody, kEnd};
  for (const std::string_view end : {"\r\n", "\r"}) {
    const std::string polygon = Lines({kHeaderA, kBody, kEnd}, end);
    std::string start;
    while (start.size() + 2 * polygon.size() < LineFile::kReadBlock) start += polygon;
    for (std::size_t edgeLine = 0; edgeLine < std::size(lines); ++edgeLine) {
      // A filler line that puts the CR ending line `edgeLine` of the next polygon at the
      // block's last byte.
      std::size_t before = start.size() + 2 + lines[edgeLine].size();
      for (std::size_t line = 0; line < edgeLine; ++line) before += lines[line].size() + end.size();
      const std::string filler(LineFile::kReadBlock - 1 - before, 'x');
      brushes.push_back(start + filler + "\r\n" + polygon + Lines({kHeaderB, kEnd}, end));
      ASSERT_EQ(brushes.back()[LineFile::kReadBlock - 1], '\r');
    }
  }
  for (const std::string& brush : brushes) {
    SCOPED_TRACE(brush.size());
    Session session;
    session.WriteFile("brush.t3d", brush);
    const CommandReply reply = ListCounts("brush.t3d");
    EXPECT_EQ(reply.exitCode, 0);
    EXPECT_EQ(reply.standardOutput, ModelCounts(brush));
  }
}

}  // namespace
}  // namespace qorvel
