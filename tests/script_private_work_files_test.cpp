/*
 * Checks that a work file's path is the folder, the slot number and ".tex", and that one too long
 * for a Line is refused.
 */
#include <gtest/gtest.h>

#include <string>

#include "script/private_work_files.hpp"

namespace qorvel::script {
namespace {

TEST(PrivateWorkFileName, NamesTheSlotInTheFolderOrRefusesToCutIt) {
  Line path;
  ASSERT_TRUE(PrivateWorkFileName("brushes/.qorvel-Ab12Cd/", 1, path));
  EXPECT_EQ(path, "brushes/.qorvel-Ab12Cd/1.tex");
  ASSERT_TRUE(PrivateWorkFileName("d/", 1008, path));
  EXPECT_EQ(path, "d/1008.tex");

  // Leaves six bytes: "12.tex" just fits, "123.tex" needs seven.
  const std::string fits(kLineCapacity - 6, 'f');
  ASSERT_TRUE(PrivateWorkFileName(fits, 12, path));
  EXPECT_EQ(path.size(), static_cast<size_t>(kLineCapacity));
  EXPECT_EQ(path.view().substr(path.size() - 6), "12.tex");

  path = "untouched";
  EXPECT_FALSE(PrivateWorkFileName(fits, 123, path));
  EXPECT_EQ(path, "untouched");
}

}  // namespace
}  // namespace qorvel::script
