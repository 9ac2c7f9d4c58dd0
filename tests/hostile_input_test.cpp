// Hostile and malformed input: odd line ends, stray bytes, huge tables, unusable names, and
// files changed behind the program's back. The program must refuse or go on as its rules
// say, never hang, never damage a file, never write outside its directory.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "brush_fixture.hpp"
#include "platform/runtime_error.hpp"
#include "shell/commands/commands.hpp"

namespace qorvel {
namespace {

using testing::CrLf;
using testing::ExpectMessage;
using testing::KeyScript;
using testing::OpenAndListDirectly;
using testing::Polygon;
using testing::PolyList;
using testing::ReleaseFiles;
using testing::Session;
using testing::SessionResult;
namespace entry = testing::entry;

/// Opens brush.t3d, lists, splits and saves as out.t3d; the program then waits for keys.
KeyScript ListSplitSaveAs() {
  return KeyScript()
      .Open("brush.t3d")
      .Command(entry::kList)
      .Command(entry::kSplit)
      .Command(entry::kSaveAs)
      .Type("out.t3d")
      .Enter();
}

/// The program went on to the end of the keys: nothing ended it.
void ExpectWentOn(const SessionResult& result, const std::string& what) {
  EXPECT_TRUE(result.scriptRanOut && !result.ended) << what << ": " << result.afterword;
}

// The texture names in slot order. Slots count from 1, and the slot numbered textureCount is the
// last in use.
std::vector<std::string> Table(const ToolState& state) {
  std::vector<std::string> names;
  for (int slot = 1; slot <= state.brush.textureCount; ++slot) {
    names.emplace_back(state.brush.textureNames[slot].view());
  }
  return names;
}

/// `lines` each followed by `end`.
std::string Joined(std::initializer_list<std::string> lines, const std::string& end) {
  std::string text;
  for (const auto& line : lines) text += line + end;
  return text;
}

// The name ends at the space before Flags, so this header lists as A, while the saved file keeps
// the whole line.
const std::string kHeaderA = "   Begin Polygon Texture=A Flags=32";
const std::string kHeaderB = "   Begin Polygon Texture=B";
const std::string kBody = "      Vertex   +00001.000000";
const std::string kEnd = "   End Polygon";

// One brush and what must come of it: `table` holds the names listed, in slot order, and `saved`
// the whole of out.t3d.
struct ShapeCase {
  const char* what;
  std::string source;
  std::vector<std::string> table;
  std::string saved;
};

// The saved file groups polygons by texture in table order and ends its lines with CR LF, whatever
// the source used: polygons A, B, A are saved as A, A, B. Each case goes through open, list, split
// and save, so a line rule broken in one step shows as a wrong table or a wrong file.
TEST(HostileInput, OddlyShapedBrushesAreListedSplitAndSavedByTheLineRules) {
  const std::string a = CrLf({kHeaderA, kBody, kEnd});
  const std::string b = CrLf({kHeaderB, kBody, kEnd});
  const std::string name248(248, 'N');
  // "   Beg " is 7 characters, so with the 248 of the name the line is exactly 255, the longest
  // that is kept whole.
  const std::string header248 = "   Beg " + name248;  // no "TEXTURE": the name starts at 8
  // CR and LF each end a line, and the \n\r after header B leaves no empty line in the saved file.
  // Ctrl-Z ends the input: the B behind it is neither listed nor saved. NUL bytes stay in their
  // line. The long body line has 28 + 300 = 328 characters and is cut to 255.
  const ShapeCase cases[] = {
      {"CR only",
       Joined({"Begin PolyList", kHeaderA, kBody, kEnd, kHeaderB, kEnd, "End PolyList"}, "\r"),
       {"A", "B"},
       PolyList({a, CrLf({kHeaderB, kEnd})})},
      {"LF only",
       Joined({kHeaderA, kBody, kEnd, kHeaderB, kBody, kEnd, "End PolyList"}, "\n"),
       {"A", "B"},
       PolyList({a, b})},
      {"mixed line ends",
       kHeaderA + "\r\n" + kBody + "\n" + kEnd + "\r" + kHeaderB + "\n\r" + kEnd + "\r\n",
       {"A", "B"},
       PolyList({a, CrLf({kHeaderB, kEnd})})},
      {"Ctrl-Z in the middle", a + "\x1a" + b + "End PolyList\r\n", {"A"}, PolyList({a})},
      {"no end-of-list line", a + b + a, {"A", "B"}, PolyList({a + a, b})},
      {"NUL bytes in lines",
       CrLf({kHeaderA, kBody + std::string("\0\0x", 3), kEnd}),
       {"A"},
       PolyList({CrLf({kHeaderA, kBody + std::string("\0\0x", 3), kEnd})})},
      {"a 248-character name",
       CrLf({header248, kBody, kEnd}),
       {name248},
       PolyList({CrLf({header248, kBody, kEnd})})},
      {"a 300-character body line",
       CrLf({kHeaderA, kBody + std::string(300, '9'), kEnd}),
       {"A"},
       PolyList({CrLf({kHeaderA, (kBody + std::string(300, '9')).substr(0, 255), kEnd})})},
  };
  for (const auto& c : cases) {
    Session session;
    session.WriteFile("brush.t3d", c.source);
    const SessionResult result = session.Run(ListSplitSaveAs());
    ExpectWentOn(result, c.what);
    EXPECT_EQ(Table(session.state()), c.table) << c.what;
    ReleaseFiles(session);
    EXPECT_EQ(session.ReadFile("out.t3d"), c.saved) << c.what;
    EXPECT_EQ(session.ReadFile("brush.t3d"), c.source) << c.what << ": the source changed";
  }
}

TEST(HostileInput, TextureNamesThatAreNoPlainFileNameMakeSplitRefuse) {
  const std::string names[] = {"a/b", "../up", "/abs", std::string("nul\0byte", 8)};
  for (const auto& name : names) {
    Session session;
    // Wall is a usable name and comes first, yet brush.t3d must be the only file afterwards: a bad
    // name further on leaves no Wall.tex behind.
    session.WriteFile("brush.t3d", PolyList({Polygon("Wall", "1"), Polygon(name, "2")}));
    const SessionResult result =
        session.Run(KeyScript().Open("brush.t3d").Command(entry::kList).Command(entry::kSplit));
    EXPECT_TRUE(result.scriptRanOut) << name;
    ExpectMessage(session, "Texture name can not be used as a file name, splitting halted.", 20, 12,
                  1000);
    EXPECT_EQ(session.Files(), std::vector<std::string>{"brush.t3d"}) << name;
    EXPECT_FALSE(std::filesystem::exists(session.directory() / "up.tex")) << name;
    EXPECT_FALSE(std::filesystem::exists("/abs.tex"));
  }
}

// Split adds .tex to the name, so ".." becomes "...tex", an ordinary name without a separator,
// accepted where "../up" is refused.
TEST(HostileInput, ADotDotNameStaysAFileOfTheWorkingDirectory) {
  Session session;
  session.WriteFile("brush.t3d", PolyList({Polygon("..", "1")}));
  const SessionResult result = session.Run(ListSplitSaveAs());
  ExpectWentOn(result, "..");
  EXPECT_EQ(session.ReadFile("...tex"), Polygon("..", "1"));
  EXPECT_EQ(session.ReadFile("out.t3d"), PolyList({Polygon("..", "1")}));
}

TEST(HostileInput, BinaryBytesNeitherCrashNorHangTheProgram) {
  // The fixed seed gives the same bytes in each run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string bytes(256 * 1024, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  // Headers scattered through the noise give textures with stray bytes in their names.
  for (size_t at = 1000; at + 40 < bytes.size(); at += 9973) {
    // The header is 27 characters long and replaces 27 bytes, so the size stays 256 KiB. Its
    // leading \n starts a new line, and the noise after \x01 runs on in that line.
    bytes.replace(at, 27, "\n   Begin Polygon Texture=\x01");
  }
  Session session;
  session.WriteFile("brush.t3d", bytes);
  const SessionResult result = session.Run(ListSplitSaveAs());
  ExpectWentOn(result, "binary");
  ReleaseFiles(session);
  EXPECT_EQ(session.ReadFile("brush.t3d"), bytes);
}

// T1 to T7 keep their slots, and the eighth ends up with the last texture, T100000. The polygons
// in between must still reach the saved file, through T7's work file.
TEST(HostileInput, AHundredThousandTexturesFillTheTableAndTravelWithTheirNeighbours) {
  std::string source = "Begin PolyList\r\n";
  const int kTextures = 100000;
  for (int i = 1; i <= kTextures; ++i) source += Polygon(testing::Numbered("T", i), "1");
  source += "End PolyList\r\n";
  Session session;
  session.WriteFile("brush.t3d", source);
  const SessionResult result = session.Run(ListSplitSaveAs());

  ExpectWentOn(result, "100000 textures");
  EXPECT_EQ(Table(session.state()),
            (std::vector<std::string>{"T1", "T2", "T3", "T4", "T5", "T6", "T7", "T100000"}));
  // T8 to T99999 are in no slot: each goes with the polygon before it, into T7's file.
  std::string t7;
  // T7's own polygon and the 99992 from T8 to T99999, in source order.
  for (int i = 7; i < kTextures; ++i) t7 += Polygon(testing::Numbered("T", i), "1");
  // Compared with == because EXPECT_EQ would print both huge strings on a failure.
  EXPECT_TRUE(session.ReadFile("T7.tex") == t7);
  EXPECT_EQ(session.ReadFile("T100000.tex"), Polygon("T100000", "1"));
  EXPECT_EQ(session.ReadFile("out.t3d").size(), source.size());
}

// ---------------------------------------------------------------------------------------
// Files changed between two commands.

const std::string kAB = PolyList({Polygon("A", "1"), Polygon("B", "2")});

// A work file that no longer holds what the Split wrote is refused, whatever became of it:
// nothing in a work file tells a deliberate edit from another brush's polygons.
TEST(HostileInput, WorkFilesChangedBeforeSaveAreRefused) {
  // `apply` alters the work files between Split and Save; its lambdas capture nothing, which lets
  // them convert to a plain function pointer.
  struct Change {
    const char* what;
    void (*apply)(Session&);
    const char* refusal;
    int pause;
  };
  // A work file that can not be opened gets the first message, one that opens with other contents
  // the second.
  const char* const kMissing = "QORVEL is unable to open one or more source temporary files.";
  const char* const kOther = "The work files do not hold this source's polygons; split it again.";
  // The grown file still starts with the polygon Split wrote, so checking only its beginning would
  // let it through.
  const Change changes[] = {
      {"deleted", [](Session&) { std::filesystem::remove("B.tex"); }, kMissing, 3000},
      {"emptied", [](Session& s) { s.WriteFile("B.tex", ""); }, kOther, 1000},
      {"grown",
       [](Session& s) { s.WriteFile("B.tex", Polygon("B", "2") + Polygon("B", "9") + "x\ry"); },
       kOther, 1000},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.what);
    Session session;
    // The commands are called directly, without a key script, so that the change can be made
    // between Split and Save.
    OpenAndListDirectly(session, kAB);
    SplitTextures(session.state().brush, session.console());
    change.apply(session);
    SaveAs(session.state().brush, session.state().nameInput, session.console());
    ExpectMessage(session, change.refusal, 20, 12, change.pause);
    EXPECT_FALSE(session.Exists("out.t3d"));
    ReleaseFiles(session);
    EXPECT_EQ(session.ReadFile("brush.t3d"), kAB);
  }
}

}  // namespace
}  // namespace qorvel
