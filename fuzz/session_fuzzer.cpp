// Whole sessions: a small random brush in a fresh working directory, then random keys and
// menu commands through KeyLoop. After every key the tool state must keep its invariants;
// after every listing the table must be the one the rules give; after every split the work
// files must hold the polygons the rules give; after every save the file written must be
// the two frame lines around the work files in table order; no temporary file may stay.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "brush/polygon_list.hpp"
#include "platform/console/console.hpp"
#include "platform/host_name.hpp"
#include "platform/runtime_error.hpp"
#include "shell/startup.hpp"
#include "shell/tool_state.hpp"
#include "support/reference_model.hpp"
#include "support/screen_text.hpp"
#include "support/session.hpp"

namespace {

using namespace qorvel;
namespace ref = qorvel::fuzz;

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "violated: %s\n", what);
  std::abort();
}

// `name` as the screen holds it (CP866 bytes); the file lies under its host form.
std::string ReadDisk(const std::string& name) {
  std::string bytes;
  const HostName hostName = HostName::FromCp866(name);
  std::FILE* file = std::fopen(static_cast<const char*>(hostName.host()), "rb");
  if (file == nullptr) return bytes;
  char chunk[4096];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
    bytes.append(chunk, got);
  std::fclose(file);
  return bytes;
}

// ---------------------------------------------------------------------------------------
// The brush.

const char* const kTextures[] = {"Wall", "Floor", "wall", "",  "Sky", "A",  "B",
                                 "C",    "D",     "E",    "F", "a/b", "..", "\x01x"};
const char* const kLineEnds[] = {"\r\n", "\n", "\r"};

std::string MakeBrush(FuzzedDataProvider& input) {
  const std::string end = kLineEnds[input.ConsumeIntegralInRange(0, 2)];
  std::string text = "Begin PolyList" + end;
  const int polygons = input.ConsumeIntegralInRange(0, 7);
  for (int p = 0; p < polygons; ++p) {
    const uint8_t shape = input.ConsumeIntegral<uint8_t>();
    const std::string texture =
        (shape & 0x80) ? std::string(240, 'L') : kTextures[input.ConsumeIntegralInRange(0, 13)];
    if (shape & 1) {
      text += "   Begin Polygon Flags=0" + end;  // no texture: the name is "n"
    } else {
      text += ((shape & 2) ? "   BEGIN POLYGON TEXTURE=" : "   Begin Polygon Texture=") + texture +
              " Flags=32" + end;
    }
    for (int body = (shape >> 2) & 3; body > 0; --body) {
      text += "      Vertex   +00" + std::to_string(p) + ".000000,+00128.000000" + end;
    }
    if (shape & 0x10) text += "\tnot part of it" + end;
    if (!(shape & 0x20)) text += "   End Polygon" + end;
    if ((shape & 0x40) && p == polygons - 1) text += "End PolyList" + end;
  }
  const uint8_t tail = input.ConsumeIntegral<uint8_t>();
  if (tail & 1) text += "End PolyList" + end;
  if (tail & 2) text += "   Begin Polygon Texture=After" + end + "   End Polygon" + end;
  if (tail & 4) text.insert(text.size() / 2, 1, '\x1a');
  return text;
}

// ---------------------------------------------------------------------------------------
// The device: keys decided one action at a time from the input and the live state, and the
// checks run whenever the program waits.

const char* const kNames[] = {"b.t3d",    "out.t3d", "missing.t3d", "none", ".",
                              "Wall.tex", "",        "sub/x.t3d"};

class FuzzTerminal : public Terminal {
 public:
  FuzzTerminal(FuzzedDataProvider& input, ToolState& state) : input_(input), state_(state) {}

  void Present(const Screen& screen) override { presented_ = screen; }
  void Sleep(int) override { CheckFinishedWork(); }
  int64_t NowMilliseconds() override { return 0; }

  Key ReadKey() override {
    CheckInvariants();
    const bool inKeyLoop = presented_.cursorColumn == 1 && presented_.cursorRow == 1;
    if (inKeyLoop) CheckAfterCommand();
    if (keys_.empty()) PlanAction();
    const Key key = keys_.front();
    keys_.pop_front();
    // Enter in normal mode on "List brush textures" runs a listing, which asks for no key:
    // the next key read comes from the loop again, after it.
    listingRan_ = inKeyLoop && key.code == keys::kEnter && !state_.menu.orderingMode &&
                  state_.menu.selectedCommand == 5 && !NoSourceOpen(state_.brush);
    return key;
  }

 private:
  void Push(uint8_t code, bool twoPart = false) { keys_.push_back({code, twoPart}); }

  void Type(const std::string& text) {
    for (char c : text) Push(static_cast<uint8_t>(c));
    Push(keys::kEnter);
  }

  void MoveTo(int entry) {
    int at = state_.menu.selectedCommand;
    for (; at < entry; ++at) Push(keys::kDown, true);
    for (; at > entry; --at) Push(keys::kUp, true);
    Push(keys::kEnter);
  }

  void PlanAction() {
    if (input_.remaining_bytes() == 0) {
      // Wind down: Enter leaves a prompt or ordering mode, Esc ends the program.
      Require(++windDown_ < 16, "the program ends once the keys do");
      Push(windDown_ % 2 ? keys::kEsc : keys::kEnter);
      return;
    }
    const int action = input_.ConsumeIntegralInRange(0, 15);
    switch (action) {
      case 9:
        return Push(keys::kUp, true);
      case 10:
        return Push(keys::kDown, true);
      case 11:
        return Push(keys::kPageUp, true);
      case 12:
        return Push(keys::kPageDown, true);
      case 13:
        return Push(keys::kEnter);
      case 14:
        return Type(kNames[input_.ConsumeIntegralInRange(0, 7)]);
      case 15: {
        const uint8_t code = input_.ConsumeIntegral<uint8_t>();
        return Push(code, input_.ConsumeBool());
      }
      default:
        // Exit ends the session early; let it through only now and then.
        if (action == 8 && input_.ConsumeIntegralInRange(0, 7) != 0) return Push(keys::kDown, true);
        return MoveTo(action + 1);
    }
  }

  void CheckInvariants() {
    const ToolState& s = state_;
    Require(NoSourceOpen(s.brush) || s.brush.sourceFile.name() == s.brush.sourceName,
            "an open source is bound to sourceName");
    Require(s.brush.textureCount >= 0 && s.brush.textureCount <= kMaxTextures,
            "textureCount in 0..8");
    for (int a = 1; a <= s.brush.textureCount; ++a) {
      for (int b = a + 1; b <= s.brush.textureCount; ++b) {
        Require(!(s.brush.textureNames[a] == s.brush.textureNames[b]), "listed names differ");
      }
    }
    for (int slot = s.brush.textureCount + 1; slot <= kMaxTextures; ++slot) {
      Require(s.brush.textureNames[slot].empty(), "slots above textureCount are empty");
    }
    Require(s.menu.selectedCommand >= 1 && s.menu.selectedCommand <= 9, "selectedCommand in 1..9");
    Require(s.menu.selectedTexture >= 1 && s.menu.selectedTexture <= kMaxTextures,
            "selectedTexture in 1..8");
    Require(!s.menu.orderingMode ||
                (s.brush.textureCount >= 1 && s.menu.selectedTexture <= s.brush.textureCount),
            "ordering mode only over listed textures");
    Require(s.brush.polygon.lineCount >= 0 && s.brush.polygon.lineCount <= kMaxPolygonLines,
            "polygon line count in 0..1005");
    Require(s.brush.polygon.size >= 2u * s.brush.polygon.lineCount &&
                s.brush.polygon.size <= sizeof s.brush.polygon.bytes,
            "polygon bytes within the buffer");
  }

  std::vector<std::string> Table() const {
    std::vector<std::string> names;
    for (int slot = 1; slot <= state_.brush.textureCount; ++slot) {
      names.emplace_back(state_.brush.textureNames[slot].view());
    }
    return names;
  }

  void CheckAfterCommand() {
    for (const auto& item : std::filesystem::directory_iterator(".")) {
      Require(item.path().filename().string().find(".qorvel-") == std::string::npos,
              "no temporary file stays beside the source");
    }
    if (!listingRan_) return;
    listingRan_ = false;
    const auto lines = ref::ReferenceLines(ReadDisk(std::string(state_.brush.sourceName.view())));
    Require(Table() == ref::ReferenceListing(lines), "the listing gives the rules' table");
  }

  void CheckFinishedWork() {
    const std::string row20 = testing::TrimmedRow(presented_, 20);
    const std::string row21 = testing::TrimmedRow(presented_, 21);
    if (row20 == "QORVEL is assigning output files." && row21 == "Working... done.") {
      CheckSplit();
    } else if (row20 == "QORVEL is storing data." && row21 == "Working... done.") {
      CheckSaved(std::string(state_.brush.sourceName.view()));
    } else if (row21 == "File is open, storing...done.") {
      CheckSaved(std::string(state_.brush.saveAsFile.name().view()));
    }
  }

  void CheckSplit() {
    const auto lines = ref::ReferenceLines(ReadDisk(std::string(state_.brush.sourceName.view())));
    const auto files = ref::ReferenceSplit(lines, Table(), carry_);
    for (int slot = 1; slot <= state_.brush.textureCount; ++slot) {
      const std::string name(WorkFileName(state_.brush.textureNames[slot]).view());
      Require(ReadDisk(name) == files[slot - 1], "a work file holds the rules' polygons");
      workFiles_[name] = files[slot - 1];
    }
  }

  void CheckSaved(const std::string& target) {
    std::string expected = "Begin PolyList\r\n";
    for (int slot = 1; slot <= state_.brush.textureCount; ++slot) {
      const std::string name(WorkFileName(state_.brush.textureNames[slot]).view());
      const auto known = workFiles_.find(name);
      Require(known != workFiles_.end() && ReadDisk(name) == known->second,
              "a save reads the work files a split wrote");
      expected += known->second;
    }
    expected += "End PolyList\r\n";
    Require(ReadDisk(target) == expected, "a save writes the work files in table order");
    if (workFiles_.count(target)) workFiles_[target] = expected;
  }

  FuzzedDataProvider& input_;
  ToolState& state_;
  Screen presented_;
  std::deque<Key> keys_;
  int windDown_ = 0;
  bool listingRan_ = false;
  ref::SplitCarry carry_;
  std::map<std::string, std::string> workFiles_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  testing::Session session;
  session.WriteFile("b.t3d", MakeBrush(input));

  auto state = std::make_unique<ToolState>();
  FuzzTerminal terminal(input, *state);
  Console console(terminal);
  try {
    RunTool(*state, console);
  } catch (const ProgramEnd& end) {
    // Only a source that is itself a work file can end a session fatally: splitting must
    // then create the file the source holds (code 5).
    const bool sourceIsWorkFile = state->brush.sourceName.view().ends_with(".tex");
    Require(end.exitCode == 0 || (end.exitCode == 5 && sourceIsWorkFile &&
                                  end.afterword.starts_with("Runtime error 5 at $")),
            "the session ends by Exit or Esc");
  }
  return 0;
}
