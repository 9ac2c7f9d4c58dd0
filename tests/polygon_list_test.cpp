#include "brush/polygon_list.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qorvel {
namespace {

struct ClassCase {
  std::string text;
  PolygonLineClass expected;
};

TEST(PolygonList, ClassifiesLinesByTheirFirstSixCharacters) {
  const ClassCase cases[] = {
      {"   Begin Polygon Texture=Wall", PolygonLineClass::PolygonHeader},
      {"   BEGIN POLYGON", PolygonLineClass::PolygonHeader},
      {"   begin polygon", PolygonLineClass::PolygonHeader},
      {"   BeGxyz", PolygonLineClass::PolygonHeader},
      {"   Beg", PolygonLineClass::PolygonHeader},
      {"      Origin   +00128.000000", PolygonLineClass::PolygonBody},
      {"      ", PolygonLineClass::PolygonBody},
      {"             deep", PolygonLineClass::PolygonBody},
      {"   End Polygon", PolygonLineClass::PolygonEnd},
      {"   end", PolygonLineClass::PolygonEnd},
      {"End PolyList", PolygonLineClass::ListEnd},
      {"END POLYLIST", PolygonLineClass::ListEnd},
      {"end po", PolygonLineClass::ListEnd},
      {"End Potato", PolygonLineClass::ListEnd},
      {"Begin PolyList", PolygonLineClass::OtherLine},
      {"", PolygonLineClass::OtherLine},
      {"     ", PolygonLineClass::OtherLine},
      {"   En", PolygonLineClass::OtherLine},
      {"  Begin Polygon", PolygonLineClass::OtherLine},
      {"    Begin Polygon", PolygonLineClass::OtherLine},
      {"\tBegin Polygon", PolygonLineClass::OtherLine},
      {"   \tBEG", PolygonLineClass::OtherLine},
      {"    End Polygon", PolygonLineClass::OtherLine},
      {"\t\tOrigin", PolygonLineClass::OtherLine},
      {" End PolyList", PolygonLineClass::OtherLine},
      {"EndPolyList", PolygonLineClass::OtherLine},
      // Only a to z change case: the key of a line with other bytes is compared as it is.
      {"   B\xc5G", PolygonLineClass::OtherLine},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClassifyPolygonLine(c.text), c.expected) << '"' << c.text << '"';
  }
}

struct NameCase {
  std::string header;
  std::string expected;
};

TEST(PolygonList, ExtractsTheTextureNameAfterTheFirstTextureWord) {
  const NameCase cases[] = {
      {"   Begin Polygon Texture=Wall Flags=32", "Wall"},
      {"   Begin Polygon Flags=32 Texture=Wall", "Wall"},
      {"   Begin Polygon TEXTURE=wAlL", "wAlL"},
      {"   Begin Polygon texture=Floor Link=3", "Floor"},
      // Any one character after the word is the separator.
      {"   Begin Polygon Texture:Sky", "Sky"},
      {"   Begin Polygon Texture==Sky", "=Sky"},
      // Found inside a longer word too, and only the first occurrence counts.
      {"   Begin Polygon MyTextureX=Ab Texture=Cd", "=Ab"},
      {"   Begin Polygon Texture=A Texture=B", "A"},
      // Across the first 16 bytes' edge, and past two stretches of 16 with other Ts in them.
      {"   Begin Poly Texture=Span Flags=1", "Span"},
      {"   Begin Polygon Item=OUTSIDE Flags=32768 Texture=Far Link=1", "Far"},
      // Without the word the first seven characters go: "n" of "Begin".
      {"   Begin Polygon Flags=32", "n"},
      {"   Begin", "n"},
      // Empty names.
      {"   Begin Polygon Texture=", ""},
      {"   Begin Polygon Texture", ""},
      {"   Begin Polygon Texture= Flags=3", ""},
      {"   Beg", ""},
      {"   Begi", ""},
      {"   Begin Polygon Texture=<IFCDefault>", "<IFCDefault>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractTextureName(c.header), c.expected) << '"' << c.header << '"';
  }
}

TEST(PolygonList, NamesDifferingInCaseStayTwoTexturesWithTwoWorkFiles) {
  const Line upper(ExtractTextureName("   Begin Polygon Texture=Stone"));
  const Line lower(ExtractTextureName("   Begin Polygon Texture=stone"));
  EXPECT_FALSE(upper == lower);
  EXPECT_EQ(WorkFileName(upper).view(), "Stone.tex");
  EXPECT_EQ(WorkFileName(lower).view(), "stone.tex");
}

TEST(PolygonList, WorkFileNameAppendsTexUncut) {
  EXPECT_EQ(WorkFileName(Line("")).view(), ".tex");
  // The longest name a 255-character header gives: all but its first seven characters.
  const std::string header = "   Begin" + std::string(247, 'q');
  const Line name(ExtractTextureName(header));
  ASSERT_EQ(name.size(), 248u);
  const Line fileName = WorkFileName(name);
  EXPECT_EQ(fileName.size(), 252u);
  EXPECT_EQ(fileName.view(), "n" + std::string(247, 'q') + ".tex");
}

}  // namespace
}  // namespace qorvel
