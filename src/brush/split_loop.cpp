// The Split loop: each polygon of the source to its texture's work file. A polygon whose
// lines stand one behind another in the read block, each exactly as written back, goes out
// as one block from there; it is copied into the polygon buffer only when a line breaks that
// run or the block is about to be read over.

#include <algorithm>

#include "brush/brush_loops.hpp"
#include "brush/polygon_list.hpp"

namespace qorvel {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

class PolygonSplitter {
 public:
  PolygonSplitter(std::span<const Line, kMaxTextures> names, int slotCount, PolygonSink sink,
                  PolygonBuffer& polygon)
      : names_(names), slotCount_(slotCount), sink_(sink), polygon_(polygon) {}

  /// Acts on one line of the source; `exact` when it stands in the read block as written.
  void Take(PolygonLineClass kind, std::string_view line, bool exact) {
    if (kind == PolygonLineClass::PolygonHeader) StartPolygon(line, exact);
    if (kind == PolygonLineClass::PolygonBody || kind == PolygonLineClass::PolygonEnd) {
      HoldLine(line, exact);
    }
    if (kind == PolygonLineClass::PolygonEnd) WritePolygon();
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
  void StartPolygon(std::string_view header, bool exact) {
    const std::string_view name = ExtractTextureName(header);
    for (int slot = 1; slot <= kMaxTextures; ++slot) {
      if (names_[slot - 1] == name) polygon_.slot = slot;
    }
    run_ = {};
    polygon_.lineCount = 0;
    polygon_.size = 0;
    HoldLine(header, exact);
  }

  // Body and end lines behind a full buffer replace its last line. A line that continues
  // the run in the read block only lengthens it.
  void HoldLine(std::string_view line, bool exact) {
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
    polygon_.Hold(line);
  }

  void WritePolygon() {
    if (polygon_.slot < 1 || polygon_.slot > slotCount_) return;
    sink_(polygon_.slot, run_.empty() ? polygon_.text() : run_);
  }

  std::span<const Line, kMaxTextures> names_;
  int slotCount_;
  PolygonSink sink_;
  PolygonBuffer& polygon_;
  std::string_view run_;  ///< the polygon so far in the read block, while it stands there
  std::size_t runLastLine_ = 0;
};

}  // namespace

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

bool SplitPolygons(LineFile& source, std::span<const Line, kMaxTextures> names,
                   std::span<LineFile> workFiles, PolygonBuffer& polygon, Line& lastLine,
                   ProgressReport progress) {
  const auto write = [workFiles](int slot, std::string_view text) {
    workFiles[static_cast<std::size_t>(slot) - 1].Write(text);
  };
  return SplitPolygons(source, names, static_cast<int>(workFiles.size()), write, polygon, lastLine,
                       progress);
}

bool SplitPolygons(LineFile& source, std::span<const Line, kMaxTextures> names, int slotCount,
                   PolygonSink sink, PolygonBuffer& polygon, Line& lastLine,
                   ProgressReport progress) {
  PolygonSplitter splitter(names, slotCount, sink, polygon);
  std::string_view last = lastLine.view();
  bool listEnded = false;
  const auto take = [&](std::string_view line, bool exact) {
    const PolygonLineClass kind = ClassifyPolygonLine(line);
    splitter.Take(kind, line, exact);
    last = line;
    listEnded = kind == PolygonLineClass::ListEnd;
    return !listEnded;
  };
  // The lines of a block go by in one call; the one at its edge comes by itself.
  while (!listEnded) {
    source.TakeLinesInBlock(take);
    if (listEnded) break;
    progress(source.BytesRead());
    // Reading on may fill the block anew: what is still needed of it is copied first.
    if (!source.NextLineInBlock()) {
      splitter.HoldInBuffer();
      if (last.data() != lastLine.data()) lastLine = last;
      last = lastLine.view();
    }
    std::string_view line;
    if (!source.NextView(line)) break;
    take(line, source.LastLineExact());
  }
  splitter.HoldInBuffer();
  if (last.data() != lastLine.data()) lastLine = last;
  return listEnded;
}

}  // namespace qorvel
