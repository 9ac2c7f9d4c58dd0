/*
 * Checks that a work file's path is the folder text, the texture name and ".tex" joined, and that
 * a path too long for a Line is refused with the output left as it was.
 */
#include <gtest/gtest.h>

#include <string>

#include "script/private_work_files.hpp"

namespace qorvel::script {
namespace {

TEST(PrivateWorkFileName, PutsTheWorkFileInTheFolderOrRefusesToCutIt) {
  Line path;
  ASSERT_TRUE(PrivateWorkFileName("brushes/.qorvel-Ab12Cd/", Line("Walls"), path));
  EXPECT_EQ(path, "brushes/.qorvel-Ab12Cd/Walls.tex");
  ASSERT_TRUE(PrivateWorkFileName("d/", Line(""), path));
  EXPECT_EQ(path, "d/.tex") << "the empty name of an overflowed table";

  const std::string folder(100, 'f');
  // 100 for the folder and 4 for ".tex" leave a name that fills the Line exactly.
  const std::string fits(kLineCapacity - 100 - 4, 'n');
  ASSERT_TRUE(PrivateWorkFileName(folder, Line(fits), path));
  EXPECT_EQ(path.size(), static_cast<size_t>(kLineCapacity));
  EXPECT_EQ(path.view().substr(path.size() - 4), ".tex");

  path = "untouched";
  EXPECT_FALSE(PrivateWorkFileName(folder, Line(fits + "n"), path));
  EXPECT_EQ(path, "untouched");
}

}  // namespace
}  // namespace qorvel::script
