/*
 * Checks the --regroup and --list commands on small polygon lists by their exit codes, messages
 * and written bytes. The expected bytes come either from the screen, driven by a key script
 * through Split, Change order, Save as and Save on the same source, or from polygon blocks that
 * the test puts together itself. The helpers build sources with exact line counts and byte
 * offsets, because the messages name line numbers that the tables spell out by hand. A regroup
 * test writes its files into a new Session and then makes its runs; where it checks for leftovers,
 * it takes the list of files just before the first run and compares it afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "brush_fixture.hpp"
#include "platform/host_name.hpp"
#include "script/script_commands.hpp"
#include "support/script_run.hpp"

namespace qorvel {
namespace {

using testing::CrLf;
using testing::KeyScript;
using testing::Polygon;
using testing::PolyList;
using testing::ReleaseFiles;
using testing::Session;
namespace entry = testing::entry;

using testing::Argument;
using testing::Regroup;

/// Change order's keys that turn the table into `newOrder` (the listed slots, first to
/// last): each texture in turn is highlighted and moved up to its place.
KeyScript& Reorder(KeyScript& keys, const std::vector<int>& newOrder) {
  // Mirrors the table on the screen: entry i is the original slot now shown at place i + 1. The
  // slots in `newOrder` must be a permutation of 1 to its size, as a slot that is not found would
  // give a place past the end and an invalid rotate below.
  std::vector<int> table(newOrder.size());
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<int>(i) + 1;
  keys.Command(entry::kChangeOrder);
  int highlight = 1;
  for (int place = 1; place <= static_cast<int>(newOrder.size()); ++place) {
    // The 1-based place where the wanted slot stands now. For {3, 1, 2} the first round finds slot
    // 3 at place 3, goes down 2 and moves it up 2, leaving 3, 1, 2; the later rounds only step the
    // highlight down by one and move nothing.
    const int at = static_cast<int>(std::find(table.begin(), table.end(), newOrder[place - 1]) -
                                    table.begin()) +
                   1;
    if (at > highlight) keys.Down(at - highlight);
    if (at < highlight) keys.Up(highlight - at);
    keys.PageUp(at - place);
    // Repeats the move on the mirror: the texture at `at` goes to `place`, and those between shift
    // down by one. Without it the next search would use places the screen no longer shows.
    std::rotate(table.begin() + place - 1, table.begin() + at - 1, table.begin() + at);
    // The highlight travels with the moved texture, so the next round counts its steps from here.
    highlight = place;
  }
  return keys.Enter();
}

// A list in which each of `count` textures comes twice, a whole round apart, so that regrouping
// has to join polygons that are not neighbours. The bodies tell the rounds apart: with 8 textures
// T0 holds "0" and then "100". They stay distinct up to 100 textures.
std::string Textures(int count) {
  std::string polygons;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < count; ++i) {
      polygons += Polygon(testing::Numbered("T", i), std::to_string(round * 100 + i));
    }
  }
  return "Begin PolyList\r\n" + polygons + "End PolyList\r\n";
}

// Drops each carriage return, so CRLF text keeps its lines and their numbers but ends them with a
// bare line feed.
std::string LfOnly(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

/// The lines of a refusal as --lossy words them once written: "warning: " after the file's
/// name, and the loss in the past tense.
std::string AsWarnings(const std::string& refusal) {
  // Each line must end in a line feed and hold " would be ", since the steps below don't check for
  // a failed search. An empty refusal gives empty warnings, which the caller uses for cases
  // without losses.
  std::string warnings;
  for (std::size_t at = 0; at < refusal.size();) {
    const std::size_t end = refusal.find('\n', at) + 1;
    std::string line = refusal.substr(at, end - at);
    // The start of the loss itself, past the second ": ": the first one follows the program's
    // name, the second the file's.
    const std::size_t loss = line.find(": ", line.find(": ") + 2) + 2;
    line.insert(loss, "warning: ");
    // "warning: " is 9 characters, so the loss now starts at loss + 9. A count of 1 or a leading
    // "the" takes "was": "1 line longer than 255 characters would be cut" becomes "warning: 1 line
    // longer than 255 characters was cut", while "2 lines" takes "were". The blank after the 1
    // keeps counts such as 10 in the plural.
    const bool one = line.compare(loss + 9, 2, "1 ") == 0 || line.compare(loss + 9, 4, "the ") == 0;
    line.replace(line.find(" would be "), 10, one ? " was " : " were ");
    warnings += line;
    at = end;
  }
  return warnings;
}

// One source regrouped in two ways, by command and by keys. `order` may name only some of the
// textures, the rest following in table order, but `newOrder` has to list every slot: "3,1" on
// three textures is {3, 1, 2}.
struct RegroupCase {
  const char* what;
  std::string source;
  std::string order;          ///< ORDER as given to --regroup
  std::vector<int> newOrder;  ///< the same order as Change order makes it
  std::string losses = "";    ///< what --regroup says the list loses; only --lossy writes it
};

// Each of these polygons takes four lines, which the line numbers in the expected messages rely
// on. A occurs twice so that putting B or C between its polygons gives regrouping something to
// join.
const std::string kA1 = Polygon("A", "1");
const std::string kB2 = Polygon("B", "2");
const std::string kA3 = Polygon("A", "3");
const std::string kC4 = Polygon("C", "4");
// 13 characters and 300 digits make 313, over the limit of 255.
const std::string kLongLine = "      Origin " + std::string(300, '7');

std::vector<RegroupCase> RegroupCases() {
  // In ORDER a comma separates items and a bare number is a slot, so a name holding either is
  // escaped: a\x2cb is the name "a,b", and \x312 is \x31 followed by 2, the name "12" and not slot
  // 12. Bytes above 0x7F may stand as they are or escaped. The literal after \x9f is split because
  // C++ would otherwise read the b and a of "baum" as more hex digits.
  return {
      {"one texture", PolyList({kA1, kA3}), "1", {1}},
      {"three textures by numbers", PolyList({kA1, kB2, kA3, kC4}), "3,1", {3, 1, 2}},
      {"three textures by names", PolyList({kA1, kB2, kA3, kC4}), "C,B,A", {3, 2, 1}},
      {"eight textures", Textures(8), "8,1,5", {8, 1, 5, 2, 3, 4, 6, 7}},
      {"stray lines",
       CrLf({"BEGIN POLYLIST", "; exported", "   End Polygon"}) + kA1 + kB2 + "\r\n" + kA3 + kC4 +
           CrLf({"end polylist", "trailing", "   Begin Polygon Texture=D"}),
       "2",
       {2, 1, 3, 4},
       "qorvel: script.t3d: 2 lines outside the polygon list would be lost (first: line 2)\n"
       "qorvel: script.t3d: 2 lines after the end-of-list line would be lost (first: line 22)\n"
       "qorvel: script.t3d: the end-of-list line would be rewritten as \"End PolyList\" (line "
       "21)\n"},
      {"lines over 255 characters",
       PolyList({kA1, CrLf({"   Begin Polygon Texture=B", kLongLine, "   End Polygon"}), kA3}),
       "B",
       {2, 1},
       "qorvel: script.t3d: 1 line longer than 255 characters would be cut (first: line 7)\n"},
      {"LF-only lines", LfOnly(PolyList({kA1, kB2, kA3})), "2", {2, 1}},
      {"a Ctrl-Z",
       PolyList({kA1, kB2}) + "\x1A" + PolyList({kC4}),
       "2",
       {2, 1},
       "qorvel: script.t3d: 6 lines after a Ctrl-Z would be lost (first: line 11)\n"},
      {"no end line",
       "Begin PolyList\r\n" + kA1 + kB2 + "   Begin Polygon Texture=A\r\n",
       "B",
       {2, 1},
       "qorvel: script.t3d: 1 polygon without its end line would be lost (first: line 10)\n"},
      {"names with escapes",
       PolyList({Polygon("12", "1"), Polygon("\x80", "2"), Polygon("a,b", "3")}),
       "a\\x2cb,\x80,\\x312",
       {3, 2, 1}},
      {"names as the file holds them",
       PolyList({Polygon("Kiefer,gl\xc3\xa4nzend", "1"),
                 Polygon("HolzNu\xc3\x9f"
                         "baum",
                         "2"),
                 Polygon("\x90\xa5\xe1", "3")}),
       "HolzNu\xc3\x9f"
       "baum,\\x90\xa5\\xe1,Kiefer\\x2cgl\xc3\xa4nzend",
       {2, 3, 1}},
  };
}

// The screen's run comes first and supplies the bytes that both script runs must reproduce, one to
// another file and one in place.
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
    // Stops the test here, as `savedAs` is the expected result of the checks on the script runs
    // below.
    ASSERT_FALSE(savedAs.empty()) << "Save as wrote nothing";
    EXPECT_EQ(session.ReadFile("screen.t3d"), savedAs);

    session.WriteFile("script.t3d", c.source);
    // Taken after the screen's run, so it includes whatever that run left; the script runs may add
    // nothing but their output file.
    std::vector<std::string> before = session.Files();
    // A list that loses lines is refused; only --lossy writes what the screen writes.
    const bool lossy = !c.losses.empty();
    if (lossy) {
      // An empty output name means in place. Both refusals must leave the source's bytes and the
      // set of files as they were, which also lets the later runs start from the same source.
      for (const std::string output : {"script-as.t3d", ""}) {
        const CommandReply refused = Regroup("script.t3d", c.order, output);
        EXPECT_EQ(refused.exitCode, 1);
        // Joins both streams, so any extra text on either one fails the check.
        EXPECT_EQ(refused.standardOutput + refused.standardError, c.losses);
        EXPECT_EQ(session.ReadFile("script.t3d"), c.source);
        EXPECT_EQ(session.Files(), before);
      }
    }
    const std::string warnings = AsWarnings(c.losses);
    // Cases without losses run without --lossy, and their expected warnings are empty, so they
    // must succeed in silence. This run goes before the one in place, which overwrites the source
    // that both need.
    const CommandReply toOutput = Regroup("script.t3d", c.order, "script-as.t3d", lossy);
    EXPECT_EQ(toOutput.exitCode, 0) << toOutput.standardError;
    EXPECT_EQ(toOutput.standardOutput + toOutput.standardError, warnings);
    EXPECT_EQ(session.ReadFile("script-as.t3d"), savedAs);
    EXPECT_EQ(session.ReadFile("script.t3d"), c.source);

    const CommandReply inPlace = Regroup("script.t3d", c.order, "", lossy);
    EXPECT_EQ(inPlace.exitCode, 0) << inPlace.standardError;
    EXPECT_EQ(inPlace.standardOutput + inPlace.standardError, warnings);
    EXPECT_EQ(session.ReadFile("script.t3d"), savedAs);

    before.push_back("script-as.t3d");
    // Files() is compared element by element, so the added name has to be sorted into its place.
    std::sort(before.begin(), before.end());
    EXPECT_EQ(session.Files(), before) << "work folder left, or the screen's work files touched";
  }
}

std::string Lines(std::size_t count, const std::string& line) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += line + "\r\n";
  return text;
}

/// `text` padded with blank lines so that the next line starts `before` bytes before the end
/// of the first read block. They start with a tab, so none looks like a polygon's line.
std::string PaddedToBlockEnd(std::string text, std::size_t before) {
  // `length` counts the whole line: one tab, length - 3 blanks and the two bytes of the line end.
  const auto blankLine = [&text](std::size_t length) {
    text += '\t';
    text.append(length - 3, ' ');
    text += "\r\n";
  };
  // The last blank line takes up the rest: 82 to 163 bytes.
  while (text.size() + before + 2 * 82 <= LineFile::kReadBlock) blankLine(82);
  blankLine(LineFile::kReadBlock - before - text.size());
  return text;
}

// Each kind of loss, named with its count and first line; nothing written without --lossy,
// neither over FILE nor to OUT, and nothing left behind.
TEST(Regroup, RefusesWhatWouldLoseLinesUnlessLossy) {
  struct Case {
    const char* what;
    std::string source;
    std::string losses;  ///< each line after "qorvel: brush.t3d: "
    std::string order = "1";
  };
  std::string eightAndAnEmptyName = "Begin PolyList\r\n";
  for (int i = 0; i < 8; ++i) eightAndAnEmptyName += Polygon(testing::Numbered("T", i), "1");
  eightAndAnEmptyName += Polygon("", "9") + "End PolyList\r\n";
  // The next line starts 100 bytes before the block's end, so one of 300 characters runs over into
  // the following block.
  const std::string padded = PaddedToBlockEnd("Begin PolyList\r\n" + kA1, 100);
  // The line ends so far plus one give the 1-based number of the line that follows the padding.
  const std::string nextLine = std::to_string(std::count(padded.begin(), padded.end(), '\n') + 1);
  const Case cases[] = {
      {"framed by a map and an actor",
       CrLf({"Begin Map", "Begin Actor Class=Brush Name=Brush0", "   Begin Brush Name=Model0",
             "Begin PolyList"}) +
           kA1 + kB2 + CrLf({"End PolyList", "   End Brush", "End Actor", "End Map"}),
       "2 lines outside the polygon list would be lost (first: line 1)\n"
       "3 lines after the end-of-list line would be lost (first: line 14)\n"
       "1 other line inside a polygon would be lost (first: line 4)\n"
       "1 polygon without its end line would be lost (first: line 3)\n"},
      {"a line over 255 characters",
       PolyList(
           {kA1, CrLf({"   Begin Polygon Texture=B", kLongLine, kLongLine, "   End Polygon"})}),
       "2 lines longer than 255 characters would be cut (first: line 7)\n"},
      {"text after the end-of-list line", PolyList({kA1}) + "\r\ntrailing\r\n  \r\n",
       "1 line after the end-of-list line would be lost (first: line 8)\n"},
      {"text after a Ctrl-Z",
       "Begin PolyList\r\n" + kA1 + "End PolyList\x1A" + "garbage\r\n\r\nmore\x1A\x1Atail",
       "3 lines after a Ctrl-Z would be lost (first: line 6)\n"},
      {"an other line inside a polygon",
       CrLf({"Begin PolyList", "   Begin Polygon Texture=A", "", "; note", "      Origin 1",
             "  End Polygon", "   End Polygon", "End PolyList"}),
       "2 other lines inside polygons would be lost (first: line 4)\n"},
      {"an empty texture name", PolyList({kA1, Polygon("", "2")}),
       "1 polygon with an empty texture name would be lost (first: line 6)\n"},
      {"no end line", "Begin PolyList\r\n" + kA1 + CrLf({"   Begin Polygon Texture=B", "      1"}),
       "1 polygon without its end line would be lost (first: line 6)\n"},
      {"a stray end line",
       "Begin PolyList\r\n" + kA1 + CrLf({"   End Polygon", "      Origin 2"}) + kB2 +
           "End PolyList\r\n",
       "2 lines outside the polygon list would be lost (first: line 6)\n"},
      {"a polygon over 1005 lines",
       PolyList({"   Begin Polygon Texture=A\r\n" + Lines(1005, "      Vertex 1") +
                 "   End Polygon\r\n"}),
       "2 lines of polygons over 1005 lines would be lost (first: line 1007)\n"},
      // A script's table is never full: beside eight textures an empty name still goes
      // nowhere, as beside fewer.
      {"an empty name beside eight textures", eightAndAnEmptyName,
       "1 polygon with an empty texture name would be lost (first: line 34)\n", "8"},
      {"a comment on the end-of-list line",
       "Begin PolyList\r\n" + kA1 + "End PolyList ; keep this comment\r\n",
       "the end-of-list line would be rewritten as \"End PolyList\" (line 6)\n"},
      {"an end-of-list line by its key alone", "Begin PolyList\r\n" + kA1 + "End Potato salad",
       "the end-of-list line would be rewritten as \"End PolyList\" (line 6)\n"},
      {"blanks after the end-of-list line's text", "Begin PolyList\r\n" + kA1 + "End PolyList \t\n",
       "the end-of-list line would be rewritten as \"End PolyList\" (line 6)\n"},
      {"an end-of-list line in capitals", kA1 + kB2 + "END POLYLIST\r\n",
       "the end-of-list line would be rewritten as \"End PolyList\" (line 9)\n"},
      {"a long end-of-list line and text after it",
       "Begin PolyList\r\n" + kA1 + "End PolyList" + std::string(300, ' ') + "\r\ntrailing\r\n",
       "1 line after the end-of-list line would be lost (first: line 7)\n"
       "the end-of-list line would be rewritten as \"End PolyList\" (line 6)\n"},
      // Cut to 255 bytes, these look blank; what is cut off is not.
      {"a long line of tabs and text between polygons",
       PolyList({kA1, std::string(300, '\t') + "x\r\n", kB2}),
       "1 line outside the polygon list would be lost (first: line 6)\n"},
      {"a long line of tabs and text inside a polygon",
       PolyList(
           {CrLf({"   Begin Polygon Texture=A", std::string(300, '\t') + "x", "   End Polygon"})}),
       "1 other line inside a polygon would be lost (first: line 3)\n"},
      {"a long body line of blanks and text",
       PolyList(
           {CrLf({"   Begin Polygon Texture=A", std::string(300, ' ') + "x", "   End Polygon"})}),
       "1 line longer than 255 characters would be cut (first: line 3)\n"},
      {"a long line of blanks and text across the end of a read block",
       padded + std::string(300, ' ') + "x\r\n" + kB2 + "End PolyList\r\n",
       "1 line longer than 255 characters would be cut (first: line " + nextLine + ")\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string expected;
    // Puts the program's and the file's name in front of each line, which the table leaves out.
    for (std::size_t at = 0; at < c.losses.size();) {
      const std::size_t end = c.losses.find('\n', at) + 1;
      expected += "qorvel: brush.t3d: " + c.losses.substr(at, end - at);
      at = end;
    }
    for (const std::string output : {"", "out.t3d"}) {
      SCOPED_TRACE(output.empty() ? "in place" : "to OUT");
      Session session;
      session.WriteFile("brush.t3d", c.source);
      // OUT exists beforehand, so a refused run that touched it would show in its bytes, and a
      // lossy run that writes it leaves the set of files unchanged.
      session.WriteFile("out.t3d", "old out\r\n");
      const std::vector<std::string> before = session.Files();
      const CommandReply refused = Regroup("brush.t3d", c.order, output);
      EXPECT_EQ(refused.exitCode, 1);
      EXPECT_EQ(refused.standardOutput, "");
      EXPECT_EQ(refused.standardError, expected);
      EXPECT_EQ(session.ReadFile("brush.t3d"), c.source);
      EXPECT_EQ(session.ReadFile("out.t3d"), "old out\r\n");
      EXPECT_EQ(session.Files(), before) << "a file was left behind";

      // Runs on the same files as the refusal, which has just been shown to leave them as they
      // were.
      const CommandReply lossy = Regroup("brush.t3d", c.order, output, true);
      EXPECT_EQ(lossy.exitCode, 0);
      EXPECT_EQ(lossy.standardOutput, "");
      EXPECT_EQ(lossy.standardError, AsWarnings(expected));
      const std::string written = session.ReadFile(output.empty() ? "brush.t3d" : "out.t3d");
      // The first 16 bytes are the begin line's 14 characters and its line end. Being different
      // from the source shows that the reported loss did change the text.
      EXPECT_EQ(written.substr(0, 16), "Begin PolyList\r\n");
      EXPECT_NE(written, c.source);
      EXPECT_EQ(session.Files(), before);
    }
  }
}

// What the regrouped list writes anew, or never had, is no loss: line ends, blank lines of
// any length, the list's begin line in any case, its end line followed by blank lines, a
// final Ctrl-Z, lines of exactly 255 characters, complete polygons without an end-of-list
// line.
TEST(Regroup, TakesAFaithfulBrushWithoutAWord) {
  // The prefix is 13 characters, so 242 digits bring the line to exactly 255, the longest that is
  // kept whole.
  const std::string line255 = "      Origin " + std::string(255 - 13, '5');
  const std::string blanks300 = std::string(150, ' ') + "\t" + std::string(149, ' ');
  // Each source holds a polygon of A and one of B, so the single order "B" below fits them all.
  // One has only a carriage return after its begin line, which has to end that line as well.
  const std::string sources[] = {
      LfOnly("begin polylist\r\n\r\n" + kA1 + " \t\r\n" +
             CrLf({"   Begin Polygon Texture=B", line255, "", "   End Polygon"}) +
             "End PolyList\r\n\r\n   \r\n\x1A"),
      "Begin PolyList\r" + kA1 + kB2,
      kA1 + kB2 + "End PolyList\r\n",
      PolyList({kA1, blanks300 + "\r\n", std::string(300, '\t') + "\r\n", kB2}),
      PolyList({CrLf({"   Begin Polygon Texture=B", blanks300, "   End Polygon"}), kA1}),
      // A long blank line across the end of a read block.
      PaddedToBlockEnd("Begin PolyList\r\n" + kA1, 100) + blanks300 + "\r\n" + kB2 +
          "End PolyList\r\n",
  };
  for (const std::string& source : sources) {
    SCOPED_TRACE(source);
    Session session;
    session.WriteFile("brush.t3d", source);
    const CommandReply reply = Regroup("brush.t3d", "B");
    EXPECT_EQ(reply.exitCode, 0);
    EXPECT_EQ(reply.standardOutput + reply.standardError, "");
    // 42 bytes are the begin line with its CRLF (16) and the header of B (26). Even the source
    // with bare line feeds must come out with CRLF and with B first.
    EXPECT_EQ(session.ReadFile("brush.t3d").substr(0, 42),
              "Begin PolyList\r\n   Begin Polygon Texture=B");
  }
}

// A.tex and B.tex are what work files named after the two textures would be called here. The first
// must keep the user's text and the second must not appear.
TEST(Regroup, LeavesTheUsersWorkFilesInTheCurrentDirectoryAlone) {
  Session session;
  session.WriteFile("brush.t3d", PolyList({kA1, kB2}));
  session.WriteFile("A.tex", "mine\r\n");
  EXPECT_EQ(Regroup("brush.t3d", "B").exitCode, 0);
  EXPECT_EQ(session.ReadFile("A.tex"), "mine\r\n");
  EXPECT_FALSE(session.Exists("B.tex"));
  EXPECT_EQ(session.ReadFile("brush.t3d"), PolyList({kB2, kA1}));
}

// A fault in ORDER ends with exit code 2, one in reading or creating a file with 1. Each failure
// must leave the source and the set of files unchanged, even when OUT names the source.
TEST(Regroup, ReportsEachFailureOnOneLineWithItsExitCode) {
  struct Case {
    const char* what;
    std::string file;
    std::string order;
    std::string output;
    int exitCode;
    std::string message;  ///< the whole line; up to its opening "(" where the host words it
  };
  // Four polygons but three textures, so the valid slots are 1 to 3 and "4" is the first number
  // out of range. "2,B" names one slot by number and by name, and "a" fails because names are
  // matched by case.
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
      {"missing FILE", "none.t3d", "1", "", 1, "qorvel: none.t3d: cannot open ("},
      {"FILE a folder", "folder", "1", "", 1, "qorvel: folder: cannot open (Is a directory)\n"},
      {"not a brush", "empty.t3d", "1", "", 1,
       "qorvel: empty.t3d: cannot regroup (no textures: not a T3D polygon list, or empty)\n"},
      {"OUT in a missing folder", "brush.t3d", "1", "none/out.t3d", 1,
       "qorvel: none/out.t3d: cannot create ("},
      {"OUT the source itself", "brush.t3d", "1", "brush.t3d", 1,
       "qorvel: brush.t3d: cannot create ("},
      {"OUT a folder", "brush.t3d", "1", "folder", 1, "qorvel: folder: cannot create ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session session;
    session.WriteFile("brush.t3d", kBrush);
    session.WriteFile("empty.t3d", "nothing here\r\n");
    std::filesystem::create_directory("folder");
    // Taken after the folder is made, so that anything new in the list comes from the run.
    const std::vector<std::string> before = session.Files();

    const CommandReply reply = Regroup(c.file, c.order, c.output);
    EXPECT_EQ(reply.exitCode, c.exitCode);
    EXPECT_EQ(reply.standardOutput, "");
    // A message ending in "(" is compared as a prefix only, because the reason after it is worded
    // by the host.
    if (c.message.back() != '(') {
      EXPECT_EQ(reply.standardError, c.message);
    } else {
      // The host's own words follow, a reason and no number.
      EXPECT_EQ(reply.standardError.substr(0, c.message.size()), c.message) << reply.standardError;
      // Leaving out the first letter catches both "Error " and "error ".
      EXPECT_EQ(reply.standardError.find("rror "), std::string::npos) << reply.standardError;
      EXPECT_EQ(std::count(reply.standardError.begin(), reply.standardError.end(), '\n'), 1);
    }
    EXPECT_EQ(session.ReadFile("brush.t3d"), kBrush);
    EXPECT_EQ(session.Files(), before);
  }
}

// The work files of a script run take no texture's name, so a name that no host's file
// system would take, or two that one host takes for one file, regroup all the same, to the
// same bytes on every host.
TEST(Regroup, TakesTextureNamesThatCannotBeFileNames) {
  // "Walls" and "WALLS" must stay two textures with a slot each, although some file systems would
  // take them for one file name.
  const std::vector<std::string> names = {"<IFCDefault>", "a/b",   "x:y",   "what?", "*",
                                          "a\\b",         "Walls", "WALLS", "con"};
  std::vector<std::string> polygons;
  for (std::size_t i = 0; i < names.size(); ++i) {
    polygons.push_back(Polygon(names[i], std::to_string(i)));
  }
  // The first round of polygons and then a second with bodies from 100 up, so the second polygon
  // of a texture stands names.size() entries after its first.
  std::vector<std::string> twice = polygons;
  for (std::size_t i = 0; i < names.size(); ++i) {
    twice.push_back(Polygon(names[i], std::to_string(100 + i)));
  }
  // Slot 2 first, then the others in table order, each group in source order.
  std::vector<std::string> grouped;
  // These are 0-based indexes: slot 2 of ORDER is index 1, "a/b". The result is 1, 0, 2, 3 and so
  // on up to 8.
  std::vector<std::size_t> order = {1, 0};
  for (std::size_t slot = 2; slot < names.size(); ++slot) order.push_back(slot);
  for (const std::size_t slot : order) {
    grouped.push_back(polygons[slot]);
    grouped.push_back(twice[names.size() + slot]);
  }
  const auto list = [](const std::vector<std::string>& polygons) {
    std::string text = "Begin PolyList\r\n";
    for (const std::string& polygon : polygons) text += polygon;
    return text + "End PolyList\r\n";
  };
  for (const std::string output : {"", "out.t3d"}) {
    SCOPED_TRACE(output.empty() ? "in place" : "--output");
    Session session;
    session.WriteFile("names.t3d", list(twice));

    const CommandReply reply = Regroup("names.t3d", "2", output);
    EXPECT_EQ(reply.exitCode, 0);
    EXPECT_EQ(reply.standardError, "");
    EXPECT_EQ(session.ReadFile(output.empty() ? "names.t3d" : output), list(grouped));
  }
}

TEST(List, PrintsEveryTextureOnce) {
  Session session;
  // In the listing the byte 0x80 stays as it is, a backslash is doubled and the control byte 0x01
  // becomes the text \x01. A comes twice in the file but gets one number.
  session.WriteFile("three.t3d", PolyList({kA1, kB2, kA3, Polygon("\x80\\\x01", "5")}));
  // Eleven textures, then the ninth comes back: it is listed once, in its first place.
  session.WriteFile("eleven.t3d", Textures(11) + Polygon("T8", "9"));
  session.WriteFile("empty.t3d", "");
  session.WriteFile("frame.t3d", "Begin PolyList\r\nEnd PolyList\r\n");
  // A single run of 100000 characters, so the reader meets the end of the file without ever
  // finding a line end.
  session.WriteFile("no-line-end.t3d", std::string(100000, 'x'));

  const CommandReply three = script::ListBrush(Argument("three.t3d"));
  EXPECT_EQ(three.exitCode, 0);
  EXPECT_EQ(three.standardOutput, "1. A\n2. B\n3. \x80\\\\\\x01\n");
  EXPECT_EQ(three.standardError, "");

  const CommandReply eleven = script::ListBrush(Argument("eleven.t3d"));
  EXPECT_EQ(eleven.exitCode, 0);
  EXPECT_EQ(eleven.standardOutput,
            "1. T0\n2. T1\n3. T2\n4. T3\n5. T4\n6. T5\n7. T6\n8. T7\n9. T8\n10. T9\n11. T10\n");
  EXPECT_EQ(eleven.standardError, "");

  // No polygon header, as --regroup says of them: an empty file, a frame alone, a long
  // text without a line end.
  for (const std::string name : {"empty.t3d", "frame.t3d", "no-line-end.t3d"}) {
    const CommandReply none = script::ListBrush(Argument(name));
    EXPECT_EQ(none.exitCode, 1) << name;
    EXPECT_EQ(none.standardOutput, "") << name;
    EXPECT_EQ(none.standardError, "qorvel: " + name +
                                      ": cannot list (no textures: not a T3D polygon list, or "
                                      "empty)\n");
  }

  const CommandReply missing = script::ListBrush(Argument("none.t3d"));
  EXPECT_EQ(missing.exitCode, 1);
  // rfind from position 0 can match only at the start, which makes this a test of the prefix; the
  // host's reason follows it.
  EXPECT_EQ(missing.standardError.rfind("qorvel: none.t3d: cannot open (", 0), 0u)
      << missing.standardError;
}

}  // namespace
}  // namespace qorvel
