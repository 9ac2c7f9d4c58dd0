// Script runs read FILE with a shared hold: another program's --list reads beside this one's
// --list or --regroup, while the screen and a script run keep each other out. The other
// program is qorvel_second_program (support/script_reads.hpp), in a process of its own.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "brush_fixture.hpp"
#include "platform/line_file.hpp"
#include "script/regroup_seam.hpp"
#include "support/script_run.hpp"
#include "support/second_program.hpp"

namespace qorvel {
namespace {

using testing::Polygon;
using testing::PolyList;
using testing::Session;

const std::string kBrush = PolyList({Polygon("A", "1"), Polygon("B", "2")});

TEST(ScriptSharedReads, AnotherProgramsListReadsBesideAListOrARegroup) {
  {
    SCOPED_TRACE("beside a --list");
    Session session;
    session.WriteFile("brush.t3d", kBrush);
    // The hold a --list reads under.
    auto reading = std::make_unique<LineFile>();
    reading->Bind(Line("brush.t3d"));
    reading->OpenForSharedReading();
    EXPECT_EQ(testing::RunSecondProgram("ReadsBesideAScriptRun"), 0)
        << "the second program's checks failed";
    EXPECT_TRUE(session.Exists("second-program-ran"));
  }
  for (const std::string output : {"", "out.t3d"}) {
    SCOPED_TRACE(output.empty() ? "during a --regroup in place" : "during a --regroup to OUT");
    Session session;
    session.WriteFile("brush.t3d", kBrush);
    int secondProgram = -1;
    script::SetBeforeRegroupCommit(
        [&] { secondProgram = testing::RunSecondProgram("ReadsBesideAScriptRun"); });
    const CommandReply reply = testing::Regroup("brush.t3d", "B", output);
    script::SetBeforeRegroupCommit({});
    EXPECT_EQ(secondProgram, 0) << "the second program's checks failed";
    EXPECT_TRUE(session.Exists("second-program-ran"));
    EXPECT_EQ(reply.exitCode, 0) << reply.standardError;
    EXPECT_EQ(session.ReadFile(output.empty() ? "brush.t3d" : output),
              PolyList({Polygon("B", "2"), Polygon("A", "1")}));
  }
}

TEST(ScriptSharedReads, AScriptRunCannotReadWhatTheScreenHolds) {
  Session session;
  testing::OpenAndListDirectly(session, kBrush);
  ASSERT_EQ(session.state().brush.sourceName.view(), "brush.t3d");
  EXPECT_EQ(testing::RunSecondProgram("ScriptRefusedBesideTheScreen"), 0)
      << "the second program's checks failed";
  EXPECT_TRUE(session.Exists("second-program-ran"));
  testing::ReleaseFiles(session);
  EXPECT_EQ(session.ReadFile("brush.t3d"), kBrush);
}

}  // namespace
}  // namespace qorvel
