#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "brush_fixture.hpp"

namespace qorvel {
namespace {

using testing::KeyScript;
using testing::Polygon;
using testing::PolyList;
using testing::Session;
namespace entry = testing::entry;
namespace fs = std::filesystem;

TEST(SplitTextures, RefusesAWorkFileNameThatIsALinkToAnotherPlace) {
  Session session;
  session.WriteFile("brush.t3d", PolyList({Polygon("A", "1"), Polygon("B", "2")}));
  session.WriteFile("../outside.txt", "keep");
  fs::create_symlink("../outside.txt", "B.tex");
  session.Run(KeyScript().Open("brush.t3d").Command(entry::kList).Command(entry::kSplit).Esc());

  testing::ExpectMessage(session, "Texture file is a link to another place, splitting halted.", 20,
                         12, 1000);
  EXPECT_EQ(session.ReadFile("../outside.txt"), "keep");
  EXPECT_FALSE(session.Exists("A.tex")) << "nothing is created before the refusal";
}

}  // namespace
}  // namespace qorvel
