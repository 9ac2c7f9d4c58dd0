// The Split loop: each polygon of the source to its texture's work file. A polygon whose
// lines stand one behind another in the read block, each exactly as written back, goes out
// as one block from there; it is copied into the polygon buffer only when a line breaks that
// run or the block is about to be read over.

#include <algorithm>

#include "brush/brush_loops.hpp"
#include "brush/polygon_list.hpp"
#include "brush/texture_index.hpp"
#include "platform/ascii.hpp"

namespace qorvel {

namespace {

/// True when `line` holds nothing but spaces and tabs.
bool IsBlank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

/// True for the list's own begin line, which the recomposed list writes anew.
bool IsListBegin(std::string_view line) { return EqualIgnoringAsciiCase(line, kListBeginLine); }

bool IsPolygonLine(PolygonLineClass kind) {
  return kind == PolygonLineClass::PolygonHeader || kind == PolygonLineClass::PolygonBody ||
         kind == PolygonLineClass::PolygonEnd;
}

// What a line costs the recomposed list is told on the way: the common lines of a polygon
// pass a test or two, the rare kinds branch off.
class PolygonSplitter {
 public:
  PolygonSplitter(std::span<const Line> names, int slotCount, PolygonSink sink,
                  PolygonBuffer& polygon, SplitLosses& losses)
      : names_(names),
        slotCount_(slotCount),
        indexed_(names.size() > static_cast<std::size_t>(kMaxTextures)),
        sink_(sink),
        polygon_(polygon),
        losses_(losses) {
    if (indexed_) index_.Build(names);
  }

  /// Acts on line `number` of the source; `exact` when it stands in the read block as
  /// written.
  void Take(PolygonLineClass kind, std::string_view line, bool exact, std::size_t number) {
    if (kind == PolygonLineClass::PolygonHeader) StartPolygon(line, exact, number);
    if (kind == PolygonLineClass::PolygonBody || kind == PolygonLineClass::PolygonEnd) {
      if (!open_) [[unlikely]]
        NoteStrayLine(line, number);
      HoldLine(line, exact, number);
    }
    if (kind == PolygonLineClass::PolygonEnd) {
      open_ = false;
      WritePolygon();
    }
    if (kind == PolygonLineClass::OtherLine) [[unlikely]]
      NoteOtherLine(line, number);
  }

  /// Line `number`, `line` as just taken, was cut at kLineCapacity bytes; `blank` when all
  /// of it, the part cut off too, is blank. An other line that looked blank as cut was not
  /// counted when taken, though its text is lost with it.
  [[gnu::noinline, gnu::cold]] void NoteCut(PolygonLineClass kind, std::string_view line,
                                            bool blank, std::size_t number) {
    if (blank) return;
    if (IsPolygonLine(kind)) {
      losses_.Note(SplitLoss::kCutLine, number);
    } else if (kind == PolygonLineClass::OtherLine && IsBlank(line)) {
      losses_.Note(open_ ? SplitLoss::kInsidePolygon : SplitLoss::kOutsideList, number);
    }
  }

  /// The end-of-list line `line`, number `number`: the recomposed list writes its own.
  void NoteListEnd(std::string_view line, std::size_t number) {
    if (line != kListEndLine) [[unlikely]]
      losses_.Note(SplitLoss::kListEndChanged, number);
  }

  /// Reading is over: a polygon still open never got its end line.
  void Finish() {
    if (open_) losses_.Note(SplitLoss::kUnended, headerLine_);
    open_ = false;
  }

  /// Copies a polygon that stands in the read block into the buffer, before the block goes.
  void HoldInBuffer() {
    if (run_.empty()) return;
    std::copy(run_.begin(), run_.end(), polygon_.bytes);
    polygon_.size = run_.size();
    polygon_.lastLine = runLastLine_;
    run_ = {};
  }

 private:
  void StartPolygon(std::string_view header, bool exact, std::size_t number) {
    Finish();
    open_ = true;
    headerLine_ = number;
    const std::string_view name = ExtractTextureName(header);
    const int slot = SlotOf(name);
    if (slot != 0) polygon_.slot = slot;
    if (slot == 0 || slot > slotCount_) [[unlikely]]
      NoteUnlisted(name);
    run_ = {};
    polygon_.lineCount = 0;
    polygon_.size = 0;
    HoldLine(header, exact, number);
  }

  /// The last slot whose name is `name`, or 0. The screen's eight slots are walked; a
  /// larger table is looked up in its index.
  int SlotOf(std::string_view name) const {
    if (indexed_) return index_.Find(name, names_);
    int found = 0;
    for (std::size_t at = 0; at < names_.size(); ++at) {
      if (names_[at] == name) found = static_cast<int>(at) + 1;
    }
    return found;
  }

  // Body and end lines behind a full buffer replace its last line. A line that continues
  // the run in the read block only lengthens it.
  void HoldLine(std::string_view line, bool exact, std::size_t number) {
    // A run starts with the polygon's first line and goes on with the line right behind it.
    const bool continuesRun =
        run_.empty() ? polygon_.lineCount == 0 : line.data() == run_.data() + run_.size();
    if (exact && continuesRun && polygon_.lineCount < kMaxPolygonLines) {
      const char* start = run_.empty() ? line.data() : run_.data();
      runLastLine_ = static_cast<std::size_t>(line.data() - start);
      run_ = std::string_view(start, runLastLine_ + line.size() + kLineEnd.size());
      ++polygon_.lineCount;
      return;
    }
    HoldInBuffer();
    if (polygon_.lineCount >= kMaxPolygonLines) [[unlikely]]
      losses_.Note(SplitLoss::kPastPolygonEnd, number);
    polygon_.Hold(line);
  }

  // A name in no listed slot: an empty one matches the empty slots above them and goes
  // nowhere, any other goes with the polygon before (only the screen's full table leaves
  // such names out, and the screen counts no losses).
  [[gnu::noinline, gnu::cold]] void NoteUnlisted(std::string_view name) {
    if (name.empty()) losses_.Note(SplitLoss::kEmptyName, headerLine_);
  }

  // A body or end line after an end line: no polygon takes it.
  [[gnu::noinline, gnu::cold]] void NoteStrayLine(std::string_view line, std::size_t number) {
    if (!IsBlank(line)) losses_.Note(SplitLoss::kOutsideList, number);
  }

  // The begin line before the first polygon is written anew; blank lines carry nothing.
  [[gnu::noinline, gnu::cold]] void NoteOtherLine(std::string_view line, std::size_t number) {
    if (IsBlank(line)) return;
    if (!open_ && headerLine_ == 0 && !listBegun_ && IsListBegin(line)) {
      listBegun_ = true;
      return;
    }
    losses_.Note(open_ ? SplitLoss::kInsidePolygon : SplitLoss::kOutsideList, number);
  }

  void WritePolygon() {
    if (polygon_.slot < 1 || polygon_.slot > slotCount_) return;
    sink_(polygon_.slot, run_.empty() ? polygon_.text() : run_);
  }

  std::span<const Line> names_;
  int slotCount_;
  bool indexed_;  ///< names_ is larger than the screen's table: looked up in index_
  TextureIndex index_;
  PolygonSink sink_;
  PolygonBuffer& polygon_;
  SplitLosses& losses_;
  std::string_view run_;  ///< the polygon so far in the read block, while it stands there
  std::size_t runLastLine_ = 0;
  bool open_ = false;           ///< a header came and its end line has not yet
  std::size_t headerLine_ = 0;  ///< the line of the last header, 0 before the first
  bool listBegun_ = false;      ///< the list's begin line came
};

/// Counts the lines of `source` up to its end or a Ctrl-Z that are not blank, as `kind`.
void CountLinesLeft(LineFile& source, SplitLoss kind, SplitLosses& losses) {
  std::string_view line;
  while (source.NextView(line)) {
    ++losses.linesRead;
    if (!IsBlank(line)) losses.Note(kind, losses.linesRead);
  }
}

}  // namespace

void SplitLosses::Note(SplitLoss kind, std::size_t line) {
  Tally& tally = tallies[static_cast<std::size_t>(kind)];
  if (tally.count++ == 0) tally.firstLine = line;
}

bool SplitLosses::Any() const {
  return std::any_of(std::begin(tallies), std::end(tallies),
                     [](const Tally& tally) { return tally.count > 0; });
}

void PolygonBuffer::Hold(std::string_view line) {
  if (lineCount < kMaxPolygonLines) {
    ++lineCount;
    lastLine = size;
  }
  size = lastLine;
  std::copy(line.begin(), line.end(), bytes + size);
  size += line.size();
  std::copy(kLineEnd.begin(), kLineEnd.end(), bytes + size);
  size += kLineEnd.size();
}

bool SplitPolygons(LineFile& source, std::span<const Line> names, std::span<LineFile> workFiles,
                   PolygonBuffer& polygon, ProgressReport progress, SplitLosses& losses) {
  const auto write = [workFiles](int slot, std::string_view text) {
    workFiles[static_cast<std::size_t>(slot) - 1].Write(text);
  };
  return SplitPolygons(source, names, static_cast<int>(workFiles.size()), write, polygon, progress,
                       losses);
}

bool SplitPolygons(LineFile& source, std::span<const Line> names, int slotCount, PolygonSink sink,
                   PolygonBuffer& polygon, ProgressReport progress, SplitLosses& losses) {
  PolygonSplitter splitter(names, slotCount, sink, polygon, losses);
  bool listEnded = false;
  std::size_t lineNumber = losses.linesRead;
  // Inlined into the block's loop, so the common line costs no call.
  const auto take = [&](std::string_view line, bool exact) __attribute__((always_inline)) {
    const PolygonLineClass kind = ClassifyPolygonLine(line);
    splitter.Take(kind, line, exact, ++lineNumber);
    // Only a line of exactly kLineCapacity bytes as handed out can have been cut.
    if (!exact && line.size() == kLineCapacity && source.WasCut(line)) [[unlikely]]
      splitter.NoteCut(kind, line, source.CutLineIsBlank(line), lineNumber);
    listEnded = kind == PolygonLineClass::ListEnd;
    if (listEnded) splitter.NoteListEnd(line, lineNumber);
    return !listEnded;
  };
  // The lines of a block go by in one call; the one at its edge comes by itself.
  while (!listEnded) {
    source.TakeLinesInBlock(take);
    if (listEnded) break;
    progress(source.BytesRead());
    // Reading on may fill the block anew: what is still needed of it is copied first.
    if (!source.NextLineInBlock()) splitter.HoldInBuffer();
    std::string_view line;
    if (!source.NextView(line)) break;
    take(line, source.LastLineExact());
  }
  splitter.HoldInBuffer();
  splitter.Finish();
  losses.linesRead = lineNumber;
  return listEnded;
}

void CountLossesPastTheList(LineFile& source, bool listEnded, SplitLosses& losses) {
  if (listEnded) CountLinesLeft(source, SplitLoss::kAfterListEnd, losses);
  bool continuesLine = false;
  while (source.PassEndOfText(continuesLine)) {
    // The rest of the line a Ctrl-Z cut keeps that line's number.
    if (continuesLine) --losses.linesRead;
    CountLinesLeft(source, SplitLoss::kAfterEndOfText, losses);
  }
}

}  // namespace qorvel
