// A file's identity: its device and inode tell it from every other file, its size and times
// one state of it from a later one, on both hosts.

#include "platform/file_state.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/line_file_fixture.hpp"

namespace qorvel {
namespace {

namespace fs = std::filesystem;

using FileStateTest = testing::LineFileFixture;

TEST_F(FileStateTest, TheNameAndAnOpenHandleGiveOneIdentityThatTellsFilesApart) {
  Create("a.tex", "one\r\n");
  Create("b.tex", "one\r\n");
  LineFile a;
  a.Bind(NameOf("a.tex"));
  LineFile b;
  b.Bind(NameOf("b.tex"));
  const hostfile::Identity named = hostfile::IdentityOfName(a.hostName());
  ASSERT_TRUE(named.Known());
  EXPECT_EQ(named.size, 5u);
  a.OpenForReading();
  EXPECT_EQ(a.Identity(), named);
  EXPECT_TRUE(hostfile::TellsFileStates());
  EXPECT_FALSE(hostfile::SameFile(hostfile::IdentityOfName(b.hostName()), named));
  a.Close();

  fs::rename(PathOf("a.tex"), PathOf("c.tex"));
  EXPECT_FALSE(hostfile::IdentityOfName(a.hostName()).Known()) << "no file under the name";
  EXPECT_FALSE(hostfile::SameFile(hostfile::Identity{}, hostfile::Identity{}));
  LineFile c;
  c.Bind(NameOf("c.tex"));
  EXPECT_TRUE(hostfile::SameFile(hostfile::IdentityOfName(c.hostName()), named))
      << "a file renamed is the same file";
}

// Each change gives a new state of the same file, a rewrite that keeps the size and puts
// the modification time back too: the change time moves all the same.
TEST_F(FileStateTest, EveryChangeGivesTheSameFileANewIdentity) {
  struct Change {
    const char* what;
    void (*apply)(const fs::path&);
  };
  const Change changes[] = {
      {"appended",
       [](const fs::path& p) { std::ofstream(p, std::ios::binary | std::ios::app) << "x"; }},
      {"truncated", [](const fs::path& p) { fs::resize_file(p, 0); }},
      {"rewritten with its size and modification time kept",
       [](const fs::path& p) {
         const auto modified = fs::last_write_time(p);
         std::fstream(p, std::ios::binary | std::ios::in | std::ios::out) << "two";
         fs::last_write_time(p, modified);
       }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    Create("a.tex", "one\r\n");
    LineFile a;
    a.Bind(NameOf("a.tex"));
    const hostfile::Identity before = hostfile::IdentityOfName(a.hostName());
    // Past the grain of a file system's clock, which may count in ticks of some milliseconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    change.apply(PathOf("a.tex"));
    const hostfile::Identity after = hostfile::IdentityOfName(a.hostName());
    EXPECT_NE(after, before);
    EXPECT_TRUE(hostfile::SameFile(after, before));
  }
}

}  // namespace
}  // namespace qorvel
