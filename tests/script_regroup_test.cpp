#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "brush_fixture.hpp"
#include "platform/host_name.hpp"
#include "script/script_commands.hpp"

namespace qorvel {
namespace {

using script::ArgumentFile;
using script::RegroupRequest;
using testing::CrLf;
using testing::KeyScript;
using testing::Polygon;
using testing::PolyList;
using testing::ReleaseFiles;
using testing::Session;
namespace entry = testing::entry;

ArgumentFile Argument(const std::string& typed) {
  return {typed, HostName::FromHostBytes(typed.c_str())};
}

CommandReply Regroup(const std::string& file, const std::string& order,
                     const std::string& output = "") {
  RegroupRequest request{Argument(file), order, std::nullopt};
  if (!output.empty()) request.output = Argument(output);
  return script::RegroupBrush(request);
}

/// Change order's keys that turn the table into `newOrder` (the listed slots, first to
/// last): each texture in turn is highlighted and moved up to its place.
KeyScript& Reorder(KeyScript& keys, const std::vector<int>& newOrder) {
  std::vector<int> table(newOrder.size());
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<int>(i) + 1;
  keys.Command(entry::kChangeOrder);
  int highlight = 1;
  for (int place = 1; place <= static_cast<int>(newOrder.size()); ++place) {
    const int at = static_cast<int>(std::find(table.begin(), table.end(), newOrder[place - 1]) -
                                    table.begin()) +
                   1;
    if (at > highlight) keys.Down(at - highlight);
    if (at < highlight) keys.Up(highlight - at);
    keys.PageUp(at - place);
    std::rotate(table.begin() + place - 1, table.begin() + at - 1, table.begin() + at);
    highlight = place;
  }
  return keys.Enter();
}

std::string Textures(int count) {
  std::string polygons;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < count; ++i) {
      polygons += Polygon("T" + std::to_string(i), std::to_string(round * 100 + i));
    }
  }
  return "Begin PolyList\r\n" + polygons + "End PolyList\r\n";
}

std::string LfOnly(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

struct RegroupCase {
  const char* what;
  std::string source;
  std::string order;          ///< ORDER as given to --regroup
  std::vector<int> newOrder;  ///< the same order as Change order makes it
};

const std::string kA1 = Polygon("A", "1");
const std::string kB2 = Polygon("B", "2");
const std::string kA3 = Polygon("A", "3");
const std::string kC4 = Polygon("C", "4");
const std::string kLongLine = "      Origin " + std::string(300, '7');

std::vector<RegroupCase> RegroupCases() {
  return {
      {"one texture", PolyList({kA1, kA3}), "1", {1}},
      {"three textures by numbers", PolyList({kA1, kB2, kA3, kC4}), "3,1", {3, 1, 2}},
      {"three textures by names", PolyList({kA1, kB2, kA3, kC4}), "C,B,A", {3, 2, 1}},
      {"eight textures", Textures(8), "8,1,5", {8, 1, 5, 2, 3, 4, 6, 7}},
      {"more than eight", Textures(11), "T10,2", {8, 2, 1, 3, 4, 5, 6, 7}},
      {"stray lines",
       CrLf({"BEGIN POLYLIST", "; exported", "   End Polygon"}) + kA1 + kB2 + "\r\n" + kA3 + kC4 +
           CrLf({"end polylist", "trailing", "   Begin Polygon Texture=D"}),
       "2",
       {2, 1, 3, 4}},
      {"lines over 255 characters",
       PolyList({kA1, CrLf({"   Begin Polygon Texture=B", kLongLine, "   End Polygon"}), kA3}),
       "B",
       {2, 1}},
      {"LF-only lines", LfOnly(PolyList({kA1, kB2, kA3})), "2", {2, 1}},
      {"a Ctrl-Z", PolyList({kA1, kB2}) + "\x1A" + PolyList({kC4}), "2", {2, 1}},
      {"no end line",
       "Begin PolyList\r\n" + kA1 + kB2 + "   Begin Polygon Texture=A\r\n",
       "B",
       {2, 1}},
      {"names with escapes",
       PolyList({Polygon("12", "1"), Polygon("\x80", "2"), Polygon("a,b", "3")}),
       "a\\x2cb,\xD0\x90,\\x312",
       {3, 2, 1}},
  };
}

TEST(Regroup, WritesWhatSplitChangeOrderAndSaveWrite) {
  for (const RegroupCase& c : RegroupCases()) {
    SCOPED_TRACE(c.what);
    Session session;
    session.WriteFile("screen.t3d", c.source);
    KeyScript keys;
    keys.Open("screen.t3d").Command(entry::kList).Command(entry::kSplit);
    Reorder(keys, c.newOrder).Command(entry::kSaveAs).Type("screen-as.t3d").Enter();
    keys.Command(entry::kSave);
    session.Run(keys);
    ReleaseFiles(session);
    const std::string savedAs = session.ReadFile("screen-as.t3d");
    ASSERT_FALSE(savedAs.empty()) << "Save as wrote nothing";
    EXPECT_EQ(session.ReadFile("screen.t3d"), savedAs);

    session.WriteFile("script.t3d", c.source);
    std::vector<std::string> before = session.Files();
    const CommandReply toOutput = Regroup("script.t3d", c.order, "script-as.t3d");
    EXPECT_EQ(toOutput.exitCode, 0) << toOutput.standardError;
    EXPECT_EQ(toOutput.standardOutput + toOutput.standardError, "");
    EXPECT_EQ(session.ReadFile("script-as.t3d"), savedAs);
    EXPECT_EQ(session.ReadFile("script.t3d"), c.source);

    const CommandReply inPlace = Regroup("script.t3d", c.order);
    EXPECT_EQ(inPlace.exitCode, 0) << inPlace.standardError;
    EXPECT_EQ(inPlace.standardOutput + inPlace.standardError, "");
    EXPECT_EQ(session.ReadFile("script.t3d"), savedAs);

    before.push_back("script-as.t3d");
    std::sort(before.begin(), before.end());
    EXPECT_EQ(session.Files(), before) << "work folder left, or the screen's work files touched";
  }
}

TEST(Regroup, LeavesTheUsersWorkFilesInTheCurrentDirectoryAlone) {
  Session session;
  session.WriteFile("brush.t3d", PolyList({kA1, kB2}));
  session.WriteFile("A.tex", "mine\r\n");
  EXPECT_EQ(Regroup("brush.t3d", "B").exitCode, 0);
  EXPECT_EQ(session.ReadFile("A.tex"), "mine\r\n");
  EXPECT_FALSE(session.Exists("B.tex"));
  EXPECT_EQ(session.ReadFile("brush.t3d"), PolyList({kB2, kA1}));
}

TEST(Regroup, ReportsEachFailureOnOneLineWithItsExitCode) {
  struct Case {
    const char* what;
    std::string file;
    std::string order;
    std::string output;
    int exitCode;
    std::string message;
  };
  const std::string kBrush = PolyList({kA1, kB2, kA3, kC4});
  const Case cases[] = {
      {"slot out of range", "brush.t3d", "4", "", 2,
       "qorvel: brush.t3d: --regroup: slot \"4\" is out of range (the table has slots 1 to 3)\n"},
      {"slot named twice", "brush.t3d", "2,B", "", 2,
       "qorvel: brush.t3d: --regroup: \"B\" names slot 2 a second time\n"},
      {"name not in the table", "brush.t3d", "a", "", 2,
       "qorvel: brush.t3d: --regroup: no texture \"a\" in the table\n"},
      {"empty item", "brush.t3d", "1,,2", "", 2,
       "qorvel: brush.t3d: --regroup: ORDER has an empty item\n"},
      {"missing FILE", "none.t3d", "1", "", 1, "qorvel: none.t3d: cannot open (no such file)\n"},
      {"FILE a folder", "folder", "1", "", 1,
       "qorvel: folder: cannot open (access denied, or the file is in use)\n"},
      {"not a brush", "empty.t3d", "1", "", 1,
       "qorvel: empty.t3d: cannot regroup (no textures: not a T3D polygon list, or empty)\n"},
      {"texture that cannot be a file name", "slash.t3d", "1", "", 1,
       "qorvel: slash.t3d: cannot regroup (texture \"a/b\" cannot be a file name)\n"},
      {"OUT in a missing folder", "brush.t3d", "1", "none/out.t3d", 1, ""},
      {"OUT the source itself", "brush.t3d", "1", "brush.t3d", 1, ""},
      {"OUT a folder", "brush.t3d", "1", "folder", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session session;
    session.WriteFile("brush.t3d", kBrush);
    session.WriteFile("empty.t3d", "nothing here\r\n");
    session.WriteFile("slash.t3d", PolyList({Polygon("a/b", "1")}));
    std::filesystem::create_directory("folder");
    const std::vector<std::string> before = session.Files();

    const CommandReply reply = Regroup(c.file, c.order, c.output);
    EXPECT_EQ(reply.exitCode, c.exitCode);
    EXPECT_EQ(reply.standardOutput, "");
    if (!c.message.empty()) {
      EXPECT_EQ(reply.standardError, c.message);
    } else {
      const std::string start = "qorvel: " + c.output + ": cannot create (";
      EXPECT_EQ(reply.standardError.substr(0, start.size()), start) << reply.standardError;
      EXPECT_EQ(std::count(reply.standardError.begin(), reply.standardError.end(), '\n'), 1);
    }
    EXPECT_EQ(session.ReadFile("brush.t3d"), kBrush);
    EXPECT_EQ(session.Files(), before);
  }
}

TEST(List, PrintsTheTableAndNotesTexturesBeyondIt) {
  Session session;
  session.WriteFile("three.t3d", PolyList({kA1, kB2, kA3, Polygon("\x80\\\x01", "5")}));
  // Eleven textures, then the first that left slot 8 comes back: it counts once.
  session.WriteFile("eleven.t3d", Textures(11) + Polygon("T8", "9"));
  session.WriteFile("empty.t3d", "");

  const CommandReply three = script::ListBrush(Argument("three.t3d"));
  EXPECT_EQ(three.exitCode, 0);
  EXPECT_EQ(three.standardOutput, "1. A\n2. B\n3. \xD0\x90\\\\\\x01\n");
  EXPECT_EQ(three.standardError, "");

  const CommandReply eleven = script::ListBrush(Argument("eleven.t3d"));
  EXPECT_EQ(eleven.exitCode, 0);
  EXPECT_EQ(eleven.standardOutput.substr(0, 10), "1. T0\n2. T");
  EXPECT_EQ(std::count(eleven.standardOutput.begin(), eleven.standardOutput.end(), '\n'), 8);
  EXPECT_EQ(eleven.standardError,
            "qorvel: eleven.t3d: 11 textures, the table holds 8: the polygons of the 3 not listed "
            "go with the polygon before each, as the interactive program groups them\n");

  const CommandReply empty = script::ListBrush(Argument("empty.t3d"));
  EXPECT_EQ(empty.exitCode, 0);
  EXPECT_EQ(empty.standardOutput + empty.standardError, "");

  const CommandReply missing = script::ListBrush(Argument("none.t3d"));
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.standardError, "qorvel: none.t3d: cannot open (no such file)\n");
}

}  // namespace
}  // namespace qorvel
