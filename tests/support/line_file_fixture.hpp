#pragma once

// A folder of its own for each LineFile test, and the files it makes and reads there.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/line_file.hpp"
#include "support/temp_folder.hpp"

namespace qorvel::testing {

namespace fs = std::filesystem;

/// Each test works in a directory of its own (tests run in parallel processes).
/// Each test works in a directory of its own (tests run in parallel processes).
class LineFileFixture : public ::testing::Test {
 protected:
  fs::path PathOf(const std::string& name) const { return dir_ / name; }
  Line NameOf(const std::string& name) const { return Line(PathOf(name).string()); }

  /// Opens `name` in `holder` as a reader, or as a writer that has written a line.
  void Hold(LineFile& holder, const std::string& name, bool writes) const {
    holder.Bind(NameOf(name));
    if (writes) {
      holder.OpenForWriting();
      holder.WriteLine(Line("keep"));
    } else {
      holder.OpenForReading();
    }
  }

  fs::path Create(const std::string& name, const std::string& content) const {
    std::ofstream(PathOf(name), std::ios::binary) << content;
    return PathOf(name);
  }

  static std::string Content(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  /// Every entry of the test directory, so stray temporary files show up.
  std::vector<std::string> Entries() const { return EntryNames(dir_); }

  /// Reads the file as the tool does: lines until AtEnd.
  std::vector<std::string> ReadAll(const std::string& name) const {
    LineFile file;
    file.Bind(NameOf(name));
    file.OpenForReading();
    std::vector<std::string> lines;
    Line line;
    while (!file.AtEnd()) {
      file.ReadLine(line);
      lines.emplace_back(line.view());
    }
    file.ReadLine(line);
    EXPECT_TRUE(line.empty()) << "a read at the end gives an empty line";
    file.Close();
    return lines;
  }

  TempFolder folder_{"qorvel-linefile-"};
  const fs::path dir_ = folder_.path();
};

}  // namespace qorvel::testing
