// Save and Save as where the host refuses the replace itself, after the copy: a file that
// became unreplaceable once the checks before the copy had passed. Each is a refusal, the
// file stays as it was, and the session goes on.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "brush_fixture.hpp"
#include "platform/file.hpp"
#include "support/host_faults.hpp"

namespace qorvel {
namespace {

using testing::KeyScript;
using testing::Polygon;
using testing::PolyList;
using testing::Session;
using testing::SpanHasColours;
using testing::TextAt;

const std::string kSource = PolyList({Polygon("A", "1"), Polygon("B", "2"), Polygon("A", "3")});
const std::string kOldTarget = PolyList({Polygon("Old", "9")});

/// A scripted device that runs `once` the first time the program reads its clock with
/// `ready()` true: the copy of a save reads it as its progress starts, past every check.
class TriggerTerminal : public testing::ScriptedTerminal {
 public:
  using ScriptedTerminal::ScriptedTerminal;
  std::function<bool()> ready;
  std::function<void()> once;

  int64_t NowMilliseconds() override {
    if (once && ready && ready()) std::exchange(once, nullptr)();
    return ScriptedTerminal::NowMilliseconds();
  }
};

/// The pause that first showed `text` from column 1 of `row`; null when none did.
const testing::PauseRecord* FindPause(const TriggerTerminal& terminal, const std::string& text,
                                      int row) {
  for (const testing::PauseRecord& pause : terminal.pauses()) {
    if (TextAt(pause.screen, 1, row, static_cast<int>(text.size())) == text) return &pause;
  }
  return nullptr;
}

void ExpectRefusal(const TriggerTerminal& terminal, const std::string& text, int row,
                   int milliseconds) {
  const testing::PauseRecord* pause = FindPause(terminal, text, row);
  ASSERT_NE(pause, nullptr) << "no pause showed \"" << text << "\" on row " << row;
  EXPECT_TRUE(SpanHasColours(pause->screen, 1, row, static_cast<int>(text.size()), 12, 0));
  EXPECT_EQ(pause->milliseconds, milliseconds);
}

struct Case {
  const char* what;
  bool saveAs;
  const char* target;    ///< the file the save replaces
  const char* shownRow;  ///< what the screen shows once the copy is under way
  int row;
};

TEST(ReplaceRefused, AReplaceTheHostRefusesAtItsLastStepIsARefusalAndTheSessionGoesOn) {
  const Case cases[] = {
      {"Save", false, "brush.t3d", "QORVEL is storing data.", 20},
      {"Save as", true, "out.t3d", "File is open, storing...", 21},
  };
  for (const Case& c : cases) {
    // Once to find the file as it was, once to go on with the session.
    for (const bool goOn : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (goOn ? ", then again" : ""));
      Session session;
      session.WriteFile("brush.t3d", kSource);
      session.WriteFile("out.t3d", kOldTarget);
      // Open and the Save-as names of two saves: the refused one and the one after it.
      TriggerTerminal terminal(KeyScript()
                                   .Type("brush.t3d")
                                   .Enter()
                                   .Type("out.t3d")
                                   .Enter()
                                   .Type("out.t3d")
                                   .Enter()
                                   .keys());
      Console console(terminal);
      auto state = std::make_unique<ToolState>();
      testing::SplitIn(*state, console);

      std::optional<testing::UnreplaceableFile> obstacle;
      const std::string shown = c.shownRow;
      terminal.ready = [&] {
        return TextAt(console.screen(), 1, c.row, static_cast<int>(shown.size())) == shown;
      };
      terminal.once = [&] { obstacle.emplace(c.target); };
      const auto save = [&] {
        if (c.saveAs) {
          SaveAs(state->brush, state->nameInput, console);
        } else {
          SaveOverSource(state->brush, console);
        }
      };
      save();
      ASSERT_TRUE(obstacle.has_value()) << "the copy never started";
      if (!obstacle->applied()) GTEST_SKIP() << "the host cannot make a file unreplaceable here";

      if (c.saveAs) {
        ExpectRefusal(terminal, "Error: file can not be created.", 21, 1000);
      } else {
        ExpectRefusal(terminal, "QORVEL cannot store beside the source: ", 20, 3000);
        ExpectRefusal(terminal, "The source is unchanged. Use Save as to store it elsewhere.", 21,
                      3000);
      }
      EXPECT_TRUE(testing::MessageAreaBlank(console.screen()));
      for (int slot = 1; slot <= state->brush.textureCount; ++slot) {
        EXPECT_FALSE(state->brush.workFiles[slot].IsOpen()) << "work file " << slot;
      }
      EXPECT_TRUE(hostfile::IsHeldOpen("brush.t3d")) << "the source is still held";
      obstacle.reset();

      if (goOn) {
        // List and Split read the source again, and the same save, once the file may be
        // replaced, stores.
        ListTextures(state->brush, console);
        SplitTextures(state->brush, console);
        save();
        state.reset();
        EXPECT_EQ(session.ReadFile(c.target),
                  PolyList({Polygon("A", "1"), Polygon("A", "3"), Polygon("B", "2")}));
      } else {
        state.reset();
        EXPECT_EQ(session.ReadFile(c.target), c.saveAs ? kOldTarget : kSource);
        EXPECT_EQ(session.ReadFile("brush.t3d"), kSource);
        EXPECT_EQ(session.Files(),
                  (std::vector<std::string>{"A.tex", "B.tex", "brush.t3d", "out.t3d"}));
      }
    }
  }
}

}  // namespace
}  // namespace qorvel
