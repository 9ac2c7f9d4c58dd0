#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "brush/commands.hpp"
#include "brush/polygon_list.hpp"
#include "brush/progress.hpp"
#include "brush/work_file_checks.hpp"
#include "platform/palette.hpp"
#include "platform/work_file_hold.hpp"
#include "shell/main_screen.hpp"

namespace qorvel {

namespace {

// Each work file is written as a replacement: it stands under its name only once complete.
void OpenWorkFiles(ToolState& state) {
  for (int slot = 1; slot <= state.textureCount; ++slot) {
    state.workText = WorkFileName(state.textureNames[slot]);
    state.workFiles[slot].Bind(state.workText);
    state.workFiles[slot].OpenForReplacing();
  }
}

// The work files go under their names together, once every one is complete, so a Split that
// ends early leaves the work files of earlier runs as they were. Each is held as soon as it
// stands, until this run is done with it; the earlier files' holds stay until then, so no
// other program's Split finds a work file of this one unheld. Only another program's Split
// slipping in since the checks keeps a hold from being taken; the files are written all the
// same.
void CommitWorkFiles(ToolState& state) {
  MarkWorkFileHoldsEarlier();
  for (int slot = 1; slot <= state.textureCount; ++slot) {
    state.workFiles[slot].CommitReplacement(Use::kStrict, Durability::kUnsynced);
    HoldWorkFile(state.workFiles[slot].name().view());
  }
  ReleaseEarlierWorkFileHolds();
  for (int slot = 1; slot <= state.textureCount; ++slot) state.workFiles[slot].Close();
}

// Nothing of an earlier Split may reach this one's work files: stray body or end lines
// before the first header would otherwise write the last polygon held into its slot.
void ForgetEarlierPolygon(ToolState& state) {
  state.polygonLineCount = 0;
  state.polygonSlot = 0;
}

// Remembers the start of the last header whose texture name was looked up, up to the end of
// that name. The name is everything behind the first "TEXTURE" and its separator up to the
// next space, so a header that agrees with the remembered one up to there, and ends or has a
// space where it ended, has the same name; the table does not change while splitting, so the
// slot found for it would be the same, and the lookup can be skipped.
class LastTextureName {
 public:
  // True when `header` is known to have the name of the header last remembered.
  bool Matches(std::string_view header) const {
    if (!valid_ || header.size() < prefix_.size()) return false;
    if (std::memcmp(header.data(), prefix_.data(), prefix_.size()) != 0) return false;
    if (endsHeader_) return header.size() == prefix_.size();
    return header.size() > prefix_.size() && header[prefix_.size()] == ' ';
  }

  // Remembers `header`, whose extracted name is `name`. Only a header holding the word is
  // remembered: without it, the name depends on the whole header.
  void Remember(std::string_view header, std::string_view name) {
    valid_ = false;
    // The name ends where a copy of it is followed by a space or the header's end; the last
    // such place is at or behind the true end, which is enough for Matches.
    std::size_t end = header.size();
    while (end >= name.size() && !((end == header.size() || header[end] == ' ') &&
                                   header.substr(end - name.size(), name.size()) == name)) {
      if (end == 0) return;
      --end;
    }
    if (end < name.size() || !HoldsTextureWord(header.substr(0, end))) return;
    prefix_.Assign(header.substr(0, end));
    endsHeader_ = end == header.size();
    valid_ = true;
  }

 private:
  static bool HoldsTextureWord(std::string_view text) {
    constexpr std::string_view kWord = "TEXTURE";
    for (std::size_t at = 0; at + kWord.size() <= text.size(); ++at) {
      std::size_t matched = 0;
      while (matched < kWord.size() && (text[at + matched] & ~0x20) == kWord[matched]) {
        ++matched;
      }
      if (matched == kWord.size()) return true;
    }
    return false;
  }

  Line prefix_;
  bool endsHeader_ = false;
  bool valid_ = false;
};

// The last slot equal to the header's texture name counts; with none equal the polygon keeps
// the slot of the one before it. A header with the last looked-up name keeps both the slot
// and workText as they are.
void TakeTextureSlot(ToolState& state, std::string_view header, LastTextureName& lastName) {
  if (lastName.Matches(header)) return;
  state.workText = ExtractTextureName(Line(header));
  for (int slot = 1; slot <= kMaxTextures; ++slot) {
    if (state.textureNames[slot] == state.workText) state.polygonSlot = static_cast<int16_t>(slot);
  }
  lastName.Remember(header, state.workText.view());
}

bool PolygonSlotHasWorkFile(const ToolState& state) {
  return state.polygonSlot >= 1 && state.polygonSlot <= state.textureCount;
}

void StartPolygon(ToolState& state, const Line& header, LastTextureName& lastName) {
  TakeTextureSlot(state, header.view(), lastName);
  if (&header != &state.polygonLines[1]) state.polygonLines[1] = header;
  state.polygonLineCount = 1;
}

// Lines beyond the buffer's last slot replace the line held there. A line read straight
// into its slot is not copied.
void HoldPolygonLine(ToolState& state, const Line& line) {
  if (state.polygonLineCount < kMaxPolygonLines) ++state.polygonLineCount;
  Line& slot = state.polygonLines[state.polygonLineCount];
  if (&slot != &line) slot = line;
}

// The end line is held like a body line: with the buffer full it replaces the last body
// line in slot 1005, so the polygon is still written closed by its end line. The buffer is
// not emptied; only the next header starts it again.
void EndPolygon(ToolState& state, const Line& line) {
  HoldPolygonLine(state, line);
  if (!PolygonSlotHasWorkFile(state)) return;
  LineFile& workFile = state.workFiles[state.polygonSlot];
  for (int line = 1; line <= state.polygonLineCount; ++line) {
    workFile.WriteLine(state.polygonLines[line]);
  }
}

// Reads one line and acts on its class; `lastRead` gets where the line went.
void SplitNextLine(ToolState& state, const Line*& lastRead, LastTextureName& lastName) {
  // Each line is read straight into the slot a body or end line takes next, so most lines
  // are never copied; with the buffer full, into lineText, as slot 1005 must stay.
  const int next = state.polygonLineCount + 1;
  Line& line = next <= kMaxPolygonLines ? state.polygonLines[next] : state.lineText;
  state.sourceFile.ReadLine(line);
  lastRead = &line;
  switch (ClassifyPolygonLine(line)) {
    case PolygonLineClass::PolygonHeader:
      StartPolygon(state, line, lastName);
      break;
    case PolygonLineClass::PolygonBody:
      HoldPolygonLine(state, line);
      break;
    case PolygonLineClass::PolygonEnd:
      EndPolygon(state, line);
      break;
    case PolygonLineClass::ListEnd:
      state.polyListEnded = true;
      break;
    case PolygonLineClass::OtherLine:
      break;
  }
}

constexpr std::size_t kLineEndSize = 2;  // the CR LF behind each line in the read buffer

// Classes of the line keys met lately. The class of a line is told by its first six
// characters alone, and a brush repeats a handful of keys, header, body and end, over and
// over: each is classified once, then looked up.
class KeyClasses {
 public:
  // The class of a line from the read buffer, CR LF included.
  PolygonLineClass Of(std::string_view line) {
    constexpr std::size_t kKeyLength = 6;
    const std::size_t length = line.size() - kLineEndSize;
    if (length < kKeyLength) return ClassifyPolygonLine(Line(line.substr(0, length)));
    // Loaded as a four- and a two-byte word: a six-byte copy into an eight-byte word would
    // stall the load of the word behind the two stores.
    uint32_t head = 0;
    uint16_t tail = 0;
    std::memcpy(&head, line.data(), sizeof head);
    std::memcpy(&tail, line.data() + sizeof head, sizeof tail);
    const uint64_t key = head | uint64_t{tail} << 32;
    for (std::size_t i = 0; i < filled_; ++i) {
      if (entries_[i].key == key) return entries_[i].kind;
    }
    const PolygonLineClass kind = ClassifyPolygonLine(Line(line.substr(0, kKeyLength)));
    entries_[next_] = {key, kind};
    next_ = (next_ + 1) % kEntries;
    if (filled_ < kEntries) ++filled_;
    return kind;
  }

 private:
  struct Entry {
    uint64_t key = 0;
    PolygonLineClass kind = PolygonLineClass::OtherLine;
  };
  static constexpr std::size_t kEntries = 4;
  Entry entries_[kEntries];
  std::size_t next_ = 0;    ///< the entry the next new key takes
  std::size_t filled_ = 0;  ///< entries holding a key
};

// A polygon standing whole in the source's read buffer: its text, header to end line with
// their CR LFs, and its number of lines.
struct BufferedPolygon {
  std::string_view text;
  int lineCount = 0;
};

// The polygon at the source's read position when reading it line by line would hold every
// line of it exactly as it stands and write them out unchanged: a header, body lines and an
// end line, each unchanged by reading (see LineFile::PlainLineAhead), no other line among
// them, and no more lines than the buffer's slots. Anything else is left to line-by-line
// reading: an empty result.
BufferedPolygon FindBufferedPolygon(const LineFile& source, KeyClasses& classes) {
  const std::string_view header = source.PlainLineAhead(0);
  if (header.empty() || classes.Of(header) != PolygonLineClass::PolygonHeader) return {};
  std::size_t bytes = header.size();
  for (int lineCount = 1; lineCount < kMaxPolygonLines;) {
    const std::string_view line = source.PlainLineAhead(bytes);
    if (line.empty()) return {};
    const PolygonLineClass kind = classes.Of(line);
    if (kind != PolygonLineClass::PolygonBody && kind != PolygonLineClass::PolygonEnd) return {};
    bytes += line.size();
    ++lineCount;
    if (kind == PolygonLineClass::PolygonEnd) return {{header.data(), bytes}, lineCount};
  }
  return {};
}

// Writes a polygon found by FindBufferedPolygon to its work file as one block, straight
// from the read buffer, and reads past it. Its lines go into polygonLines only later, by
// HoldBufferedPolygon: most polygons are followed by another and never need to be there.
void SplitBufferedPolygon(ToolState& state, const BufferedPolygon& polygon,
                          LastTextureName& lastName, WorkProgress& progress) {
  const std::string_view header = polygon.text.substr(0, polygon.text.find('\r'));
  TakeTextureSlot(state, header, lastName);
  if (PolygonSlotHasWorkFile(state)) state.workFiles[state.polygonSlot].Write(polygon.text);
  state.sourceFile.SkipPlainLines(polygon.text.size());
  for (int line = 0; line < polygon.lineCount; ++line) {
    progress.LineDone([&state] { return state.sourceFile.BytesRead(); });
  }
}

// Puts the lines of a polygon that SplitBufferedPolygon wrote into polygonLines, as reading
// them one by one would have left it, its end line the line last read. Must run before the
// source's buffer is read again.
void HoldBufferedPolygon(ToolState& state, const BufferedPolygon& polygon) {
  std::string_view text = polygon.text;
  for (int line = 1; line <= polygon.lineCount; ++line) {
    const std::size_t end = text.find('\r');
    state.polygonLines[line].Assign(text.substr(0, end));
    text.remove_prefix(end + kLineEndSize);
  }
  state.polygonLineCount = static_cast<int16_t>(polygon.lineCount);
  state.lineText = state.polygonLines[polygon.lineCount];
}

// Reads up to the end-of-list line, or to the end of the file when none comes; a polygon
// whose end line never came goes to no work file. Polygons that stand whole and plain in the
// source's read buffer go to their work files as blocks; every other line is read and acted
// on one at a time.
void DistributePolygons(ToolState& state, WorkProgress& progress) {
  state.polyListEnded = false;
  const Line* lastRead = &state.lineText;
  KeyClasses classes;
  LastTextureName lastName;
  BufferedPolygon unheld;  // the last polygon written as a block, not yet in polygonLines
  while (!state.polyListEnded) {
    if (const BufferedPolygon polygon = FindBufferedPolygon(state.sourceFile, classes);
        polygon.lineCount > 0) {
      SplitBufferedPolygon(state, polygon, lastName, progress);
      unheld = polygon;
      continue;
    }
    // Line-by-line reading works on polygonLines and may refill the read buffer.
    if (unheld.lineCount > 0) {
      HoldBufferedPolygon(state, unheld);
      unheld = {};
      lastRead = &state.lineText;
    }
    if (state.sourceFile.AtEnd()) break;
    SplitNextLine(state, lastRead, lastName);
    progress.LineDone([&state] { return state.sourceFile.BytesRead(); });
  }
  // Reading ends only line by line, so no polygon is left unheld here.
  if (lastRead != &state.lineText) state.lineText = *lastRead;
}

void WriteWorkFiles(ToolState& state, Console& console) {
  console.SetForeground(colour::kLightGreen);
  console.Write("QORVEL is assigning output files.");
  console.Pause(500);
  OpenWorkFiles(state);
  console.MoveCursor(1, 21);
  console.Write("Working...");
  console.Pause(500);
  state.sourceFile.OpenForReading();
  WorkProgress progress(console, state.sourceFile.SizeAtOpen());
  DistributePolygons(state, progress);
  CommitWorkFiles(state);
  progress.Finish();
  console.Write(" done.");
  console.Pause(500);
}

}  // namespace

void SplitTextures(ToolState& state, Console& console) {
  console.MoveCursor(1, 20);
  ForgetEarlierPolygon(state);
  const SplitTable table{state.textureNames, state.textureCount};
  SplitRefusal refusal;
  if (state.textureCount < 1) {
    refusal.Append("No textures to splt: file is not open, incorrect T3D format or empty.");
  } else {
    refusal = CheckWorkFiles(table, state.sourceName.view());
    if (refusal.empty()) refusal = HoldExistingWorkFiles(table);
  }
  if (!refusal.empty()) {
    ShowRefusal(console, 20, refusal.view());
  } else {
    WriteWorkFiles(state, console);
  }
  ClearMessageArea(console);
}

}  // namespace qorvel
