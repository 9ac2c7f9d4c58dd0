/*
 * Each test builds a brush's text, writes it into a fresh Session, runs a script command on it and
 * compares the reply and the files with what the model computes from the same text. A Case gives
 * the wanted order twice, as the ORDER string for the command and as plain texture names for the
 * model, so the model never has to parse ORDER. The two must be kept in step by hand when a case
 * is changed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "brush_fixture.hpp"
#include "script/script_commands.hpp"
#include "support/script_run.hpp"
#include "support/textured_brush.hpp"

// Brushes of more textures than the screen's table holds, listed and regrouped by the
// script options and held to a model that groups the polygons by texture.

namespace qorvel {
namespace {

using testing::Argument;
using testing::ModelBrush;
using testing::Regroup;
using testing::Session;

// The position counts: the name at index i is slot i + 1 in the orders below, so adding or moving
// a name changes what their numbers mean.
const std::vector<std::string> kElevenTextures = {
    "GenFloor.Tiles.FloorTile01", "GenWall.Brick.RedBrick2", "Ancient.Base.Stone3",
    "Starship.Metal.Panel04",     "GenTerrain.Rock.Cliff1",  "Skybox.Night.Stars",
    "GenFluid.Water.Calm",        "Decayed.Trim.Pipe07",     "Ancient.Trim.Frieze1",
    "GenWall.Plaster.Cracked",    "Starship.Light.Strip2"};

std::vector<std::string> TwelveTextures() {
  std::vector<std::string> names = kElevenTextures;
  // Index 4 makes this slot 5 and moves the later names up by one, so the last is slot 12. Its
  // comma would split an ORDER item, so the order has to spell it \x2c.
  names.insert(names.begin() + 4, "Decayed.Trim,Gold");
  return names;
}

struct Case {
  const char* what;
  std::vector<std::string> textures;
  // More than the textures in each case, so at least one texture has several polygons to gather.
  int polygons;
  std::string order;               ///< as given to --regroup
  std::vector<std::string> first;  ///< the textures ORDER names, for the model
};

std::vector<Case> Cases() {
  const std::vector<std::string> twelve = TwelveTextures();
  const std::vector<std::string> hundred = testing::GeneratedTextureNames(100);
  const std::vector<std::string> sixHundred = testing::GeneratedTextureNames(600);
  // Becomes "100,99,...,1", with a comma before each number but the first; hundredReversed names
  // the same textures for the model.
  std::string hundredBackwards;
  std::vector<std::string> hundredReversed(hundred.rbegin(), hundred.rend());
  for (int slot = 100; slot >= 1; --slot) {
    if (slot != 100) hundredBackwards += ',';
    hundredBackwards += std::to_string(slot);
  }
  // Slot n is index n - 1: in "11,9,2" the slots are the names at 10, 8 and 1. The name hundred[8]
  // goes into its order unescaped, which works only while generated names hold no comma or
  // backslash.
  return {
      {"eleven, the table's order", kElevenTextures, 60, "1", {kElevenTextures[0]}},
      {"eleven, slots past eight first",
       kElevenTextures,
       60,
       "11,9,2",
       {kElevenTextures[10], kElevenTextures[8], kElevenTextures[1]}},
      {"eleven, by name",
       kElevenTextures,
       60,
       "Skybox.Night.Stars,GenWall.Plaster.Cracked",
       {"Skybox.Night.Stars", "GenWall.Plaster.Cracked"}},
      {"twelve, a name with a comma and slot 12",
       twelve,
       80,
       "Decayed.Trim\\x2cGold,12,10",
       {"Decayed.Trim,Gold", twelve[11], twelve[9]}},
      {"twelve backwards", twelve, 80, "12,11,10,9,8,7,6,5,4,3,2,1",
       std::vector<std::string>(twelve.rbegin(), twelve.rend())},
      {"a hundred, slots and names mixed",
       hundred,
       400,
       "100,57," + hundred[8] + ",10",
       {hundred[99], hundred[56], hundred[8], hundred[9]}},
      {"a hundred backwards", hundred, 400, hundredBackwards, hundredReversed},
      // Work files of a few KiB of write buffer each, written out many times over.
      {"six hundred, small write buffers",
       sixHundred,
       20000,
       "600,1",
       {sixHundred[599], sixHundred[0]}},
  };
}

/// Where `text` first differs from `expected`, for a failure's message: the texts are long.
::testing::AssertionResult SameText(const std::string& text, const std::string& expected) {
  if (text == expected) return ::testing::AssertionSuccess();
  // With both ends given, mismatch stops at the end of the shorter text. If one text is the start
  // of the other, `at` equals the shorter length, and substr at exactly that position gives an
  // empty string instead of throwing.
  const auto differ = std::mismatch(text.begin(), text.end(), expected.begin(), expected.end());
  const std::size_t at = static_cast<std::size_t>(differ.first - text.begin());
  return ::testing::AssertionFailure()
         << "differs at byte " << at << " of " << text.size() << " (expected " << expected.size()
         << "): \"" << text.substr(at, 60) << "\" against \"" << expected.substr(at, 60) << "\"";
}

TEST(ManyTextures, ListPrintsEveryTextureInOrderOfFirstAppearance) {
  for (const auto& [textures, polygons] :
       {std::pair{kElevenTextures, 60}, std::pair{TwelveTextures(), 80},
        std::pair{testing::GeneratedTextureNames(100), 400}}) {
    SCOPED_TRACE(textures.size());
    Session session;
    const std::string brush = testing::TexturedBrush(textures, polygons);
    session.WriteFile("brush.t3d", brush);
    const CommandReply list = script::ListBrush(Argument("brush.t3d"));
    EXPECT_EQ(list.exitCode, 0);
    // The model reads the brush's text, not `textures`, so the order of first appearance comes
    // from the polygons themselves.
    EXPECT_EQ(list.standardOutput, testing::ModelList(testing::ParseModelBrush(brush)));
    EXPECT_EQ(list.standardError, "");
  }
}

TEST(ManyTextures, RegroupGroupsEveryPolygonUnderItsOwnTexture) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    Session session;
    const std::string brush = testing::TexturedBrush(c.textures, c.polygons);
    const ModelBrush model = testing::ParseModelBrush(brush);
    // Every texture has to occur in the brush, or the slot numbers in the order would mean other
    // names.
    ASSERT_EQ(model.textures.size(), c.textures.size());
    const std::string expected = testing::ModelRegroup(model, c.first);
    session.WriteFile("brush.t3d", brush);
    const std::vector<std::string> before = session.Files();

    // The run to OUT comes first and must leave the brush alone, because the run in place then
    // starts from the same text.
    const CommandReply toOutput = Regroup("brush.t3d", c.order, "out.t3d");
    EXPECT_EQ(toOutput.exitCode, 0) << toOutput.standardError;
    EXPECT_EQ(toOutput.standardOutput + toOutput.standardError, "");
    EXPECT_TRUE(SameText(session.ReadFile("out.t3d"), expected));
    EXPECT_TRUE(SameText(session.ReadFile("brush.t3d"), brush));

    const CommandReply inPlace = Regroup("brush.t3d", c.order);
    EXPECT_EQ(inPlace.exitCode, 0) << inPlace.standardError;
    EXPECT_EQ(inPlace.standardOutput + inPlace.standardError, "");
    EXPECT_TRUE(SameText(session.ReadFile("brush.t3d"), expected));

    std::vector<std::string> after = before;
    after.push_back("out.t3d");
    // "out.t3d" was added at the end, but the comparison depends on order.
    std::sort(after.begin(), after.end());
    EXPECT_EQ(session.Files(), after) << "a work file or folder was left behind";
  }
}

TEST(ManyTextures, OrderOutOfRangeNamesTheBrushsOwnCount) {
  Session session;
  session.WriteFile("brush.t3d", testing::TexturedBrush(TwelveTextures(), 40));
  // One past the twelve slots. A bad order exits with 2, unlike the failed file operations of the
  // POSIX tests, which exit with 1.
  const CommandReply reply = Regroup("brush.t3d", "13");
  EXPECT_EQ(reply.exitCode, 2);
  EXPECT_EQ(reply.standardError,
            "qorvel: brush.t3d: --regroup: slot \"13\" is out of range (the table has slots 1 "
            "to 12)\n");
}

}  // namespace
}  // namespace qorvel
