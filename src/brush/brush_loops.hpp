#pragma once

// The loops of List, Split and Save over open files, knowing no screen: the commands write
// their messages around one call, and a front end without a console calls the same loops.

#include <cstddef>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/file_state.hpp"
#include "platform/line.hpp"
#include "platform/line_file.hpp"
#include "platform/work_file_hold.hpp"

namespace qorvel {

/// The texture table's slots, each with its work file.
inline constexpr int kMaxTextures = kMaxWorkFiles;
inline constexpr int kMaxPolygonLines = 1005;

/// A callable passed by reference: it must outlive the call it is passed to.
template <typename Signature>
class FunctionRef;

template <typename Result, typename... Args>
class FunctionRef<Result(Args...)> {
 public:
  template <typename Callable>
  requires(!std::is_same_v<std::remove_cvref_t<Callable>, FunctionRef>)
      FunctionRef(Callable&& callable)  // NOLINT: taken implicitly, like a function pointer
      : context_(const_cast<void*>(static_cast<const void*>(&callable))),
        call_([](void* context, Args... args) -> Result {
          return (*static_cast<std::remove_reference_t<Callable>*>(context))(
              std::forward<Args>(args)...);
        }) {}
  Result operator()(Args... args) const { return call_(context_, std::forward<Args>(args)...); }

 private:
  void* context_;
  Result (*call_)(void*, Args...);
};

/// Told now and then (every kLinesPerReport lines or passed block) how many bytes are done.
using ProgressReport = FunctionRef<void(std::size_t doneBytes)>;
inline constexpr unsigned kLinesPerReport = 1024;

/// Fills the texture table `names`, whose size is its capacity (kMaxTextures for the
/// screen's), from the polygon headers of `source`, from its read position to its end
/// (headers behind the end-of-list line count too). A name is new when no slot of the
/// table, empty ones included, holds it; it takes the next slot, or, with the table full,
/// replaces the name in the last one. `entered(place, name)` is told of each new name:
/// `place` is the slot it took, the capacity + 1 once the table was full. Gives the number
/// of listed names.
int ListTextureNames(LineFile& source, std::span<Line> names,
                     FunctionRef<void(int place, std::string_view name)> entered,
                     ProgressReport progress);

/// ListTextureNames into a table that grows as names come, so that none is ever full:
/// `names` gets every texture name of `source` once, in order of first appearance. An empty
/// name matches the room the table always has, as it matches an empty slot of the screen's
/// table, and is never listed.
void ListEveryTextureName(LineFile& source, std::vector<Line>& names, ProgressReport progress);

/// The polygon being split, held as the bytes it is written as (each line and CR LF), and
/// its texture slot. Both carry from one split to the next.
struct PolygonBuffer {
  int slot = 0;
  int lineCount = 0;
  std::size_t size = 0;
  std::size_t lastLine = 0;  ///< where the last held line starts
  char bytes[kMaxPolygonLines * (kLineCapacity + 2)];

  std::string_view text() const { return {bytes, size}; }
  /// Holds no polygon and no slot: what a Split and a save's check start from.
  void Clear() {
    slot = 0;
    lineCount = 0;
    size = 0;
    lastLine = 0;
  }
  /// Holds `line` behind the others; with every slot taken, in place of the last one.
  void Hold(std::string_view line);
};

/// What a list recomposed from the work files would lose or change against the source, by
/// kind. Blank lines (nothing but spaces and tabs, at any length), line ends and the list's
/// begin line before the first polygon are never counted; its end-of-list line only where it
/// is not exactly the one written.
enum class SplitLoss {
  kOutsideList,     ///< a line outside the polygons; also a body or end line after an end line
  kAfterListEnd,    ///< a line behind the end-of-list line
  kAfterEndOfText,  ///< a line behind a Ctrl-Z (the rest of its own line is one)
  kInsidePolygon,   ///< an other line between a header and its end line
  kEmptyName,       ///< a polygon whose texture name is empty and in no listed slot
  kUnended,         ///< a polygon cut short by a header, the end-of-list line or the end
  kPastPolygonEnd,  ///< a line of a polygon beyond kMaxPolygonLines, pushing out the last held
  kCutLine,         ///< a polygon's line longer than kLineCapacity, not blank
  kListEndChanged,  ///< an end-of-list line other than kListEndLine, which is written instead
};
inline constexpr std::size_t kSplitLossKinds = 9;

/// The losses of one split: for each kind, how many and the first line (from 1) of one.
struct SplitLosses {
  struct Tally {
    std::size_t count = 0;
    std::size_t firstLine = 0;
  };
  Tally tallies[kSplitLossKinds] = {};
  std::size_t linesRead = 0;  ///< lines of the source read so far, from where splitting began

  const Tally& operator[](SplitLoss kind) const { return tallies[static_cast<std::size_t>(kind)]; }
  /// Counts one of `kind` at line `line`.
  void Note(SplitLoss kind, std::size_t line);
  bool Any() const;
};

/// Writes each polygon of `source`, from its read position up to the end-of-list line or the
/// end of the file, to the work file of its texture: `workFiles[i]`, open for writing, serves
/// `names[i]`. `names` is the whole texture table, empty slots included, its size the
/// table's capacity. A header takes the last slot whose name equals its texture name (with
/// none, the slot of the polygon before) and starts the buffer again; body and end lines are held;
/// an end line writes the buffer to its slot's work file, where there is one. `losses` counts, from
/// its `linesRead` on, what the work files miss of the lines read (CountLossesPastTheList the
/// rest). True when the end-of-list line came.
bool SplitPolygons(LineFile& source, std::span<const Line> names, std::span<LineFile> workFiles,
                   PolygonBuffer& polygon, ProgressReport progress, SplitLosses& losses);

/// Takes each complete polygon of slot `slot` (1 to the slot count), as the bytes its work
/// file gets: every line as read, each followed by CR LF.
using PolygonSink = FunctionRef<void(int slot, std::string_view text)>;

/// SplitPolygons with each polygon of slots 1 to `slotCount` handed to `sink` instead of
/// written to a work file; polygons of other slots go nowhere.
bool SplitPolygons(LineFile& source, std::span<const Line> names, int slotCount, PolygonSink sink,
                   PolygonBuffer& polygon, ProgressReport progress, SplitLosses& losses);

/// Reads `source` on from where SplitPolygons stopped (`listEnded` as it said) to its very
/// end, past any Ctrl-Z, counting in `losses` the lines there that are not blank.
void CountLossesPastTheList(LineFile& source, bool listEnded, SplitLosses& losses);

/// A work file as Split left it: the file under `name` reads back exactly, unchecked, while
/// its identity is still `identity`.
struct WrittenWorkFile {
  Line name;
  hostfile::Identity identity;
};

/// Notes the work files of `workFiles`, written completely and closed, as they now stand;
/// `written` has room for at least as many, and its other entries are cleared.
void RecordWrittenWorkFiles(std::span<const LineFile> workFiles,
                            std::span<WrittenWorkFile> written);

/// True when every one of `workFiles`, open for reading, is a file under its name that
/// `written` notes as Split left it.
bool AllWrittenThisRun(std::span<const LineFile> workFiles,
                       std::span<const WrittenWorkFile> written);

/// True when `workFiles`, open for reading at their first lines, hold exactly what a Split of
/// `source` would write into them now: SplitPolygons from the source's read position, its
/// polygons compared, line by line as read, with the lines the work files give the copy,
/// and nothing left over in any work file, not even behind a Ctrl-Z. Every work file is read
/// from its first line again afterwards; the source is read up to the end-of-list line, or to
/// its end. `polygon` is SplitPolygons' own.
bool WorkFilesMatchSource(LineFile& source, std::span<const Line> names,
                          std::span<LineFile> workFiles, PolygonBuffer& polygon,
                          ProgressReport progress);

/// Told of a work file once it is copied and closed.
using ClosedReport = FunctionRef<void(const LineFile& workFile)>;
inline constexpr auto kIgnoreClosed = [](const LineFile&) {};

/// Writes the recomposed list to `target`, open for writing: the frame lines around the work
/// files `workFiles`, open for reading, each line as read. A work file that reads back
/// exactly, known from `written` or checked, passes through unchanged. Each work file is
/// closed once copied, and `closed` told of it.
void WriteRecomposedList(std::span<LineFile> workFiles, std::span<const WrittenWorkFile> written,
                         LineFile& target, ProgressReport progress,
                         ClosedReport closed = kIgnoreClosed);

/// WriteRecomposedList for work files that were checked, or known as Split left them, while
/// other programs may write them: `checked[i]` is the identity workFiles[i] had then, `checked`
/// as long as `workFiles`. True when each work file, once copied, still had that identity
/// and gave the copy exactly its bytes; each is closed then. False at the first that did not:
/// the list is then not the one checked and must not take any file's place, and that work
/// file and the ones after it stay open.
bool WriteCheckedRecomposedList(std::span<LineFile> workFiles,
                                std::span<const hostfile::Identity> checked,
                                std::span<const WrittenWorkFile> written, LineFile& target,
                                ProgressReport progress);

}  // namespace qorvel
