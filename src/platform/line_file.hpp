#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string_view>

#include "platform/byte_masks.hpp"
#include "platform/file.hpp"
#include "platform/file_state.hpp"
#include "platform/line.hpp"
#include "platform/line_block.hpp"
#include "platform/replacement.hpp"
#include "platform/result_codes.hpp"

namespace qorvel {

/// How a caller takes a failure. A strict use ends the program with the run-time error
/// report; a tolerant use leaves the result code pending for TakeResult().
enum class Use { kStrict, kTolerant };

/// Two bytes a scan looks for at once; the same byte twice looks for that one alone.
struct EitherByte {
  char first;
  char second;
};

/// A line-oriented text file bound to a name: read one Line at a time (CR, LF, CR LF or a
/// lone CR end a line; Ctrl-Z ends the file; lines are cut at 255 bytes), written with
/// CR LF after every line. Reads and writes go through one block buffer. Opens are
/// exclusive: while a LineFile holds a file, every other open of it fails with code 5.
/// Its binding, opening, replacing and results are in line_file.cpp; reading in
/// line_reader.cpp, writing in line_writer.cpp. The parts below it: the block layout
/// (line_block.hpp), the line-end bitmap (line_ends.hpp) and the replacement it holds
/// (replacement.hpp).
class LineFile {
 public:
  /// Bytes read from the file at a time, and the most a write buffer holds.
  static constexpr std::size_t kReadBlock = line_block::kReadBlock;
  static constexpr std::size_t kWriteBuffer = line_block::kWriteBuffer;
  /// Bytes of a synced replacement written before the host is asked to start writing them
  /// to the disk.
  static constexpr std::size_t kWritebackStretch = Writeback::kStretch;

  LineFile();
  /// A file that is only ever written and read, as a work file: it makes no replacement's
  /// state (some 16 KiB, for its paths) until an OpenForReplacing needs it.
  struct NeverReplaced {};
  explicit LineFile(NeverReplaced);
  /// A work file among many, NeverReplaced too: its text is written through `writeBuffer`
  /// (at least a line with its end; the caller keeps it for the LineFile's life), and the
  /// block it reads through is made on the first read that needs one and freed when the file
  /// is closed. So a file written and then passed on whole (PassTo) makes no block at all.
  LineFile(NeverReplaced, std::span<char> writeBuffer);
  ~LineFile();
  LineFile(const LineFile&) = delete;
  LineFile& operator=(const LineFile&) = delete;

  /// Gives the name; an open file is closed first (its failure is not reported). Never fails.
  /// A Line is taken as the CP866 bytes the screen shows.
  void Bind(const Line& name);
  void Bind(const HostName& name);
  /// Opens the existing file at its first line; an open file is closed first.
  void OpenForReading(Use use = Use::kStrict);
  /// OpenForReading that shares the file with other programs' shared reads: of their
  /// opens, only an exclusive one keeps it out, and it keeps out only those.
  void OpenForSharedReading(Use use = Use::kStrict);
  /// Creates the file, or empties an existing one; an open file is closed first.
  void OpenForWriting(Use use = Use::kStrict);
  /// Like OpenForWriting, but the text goes to a new file beside the bound one (through
  /// a symbolic link, beside its target) that CommitReplacement puts in its place, so the
  /// bound file is never seen empty or partial. Refused (5, with FailureReason naming the
  /// obstacle) when the bound file cannot be replaced or no file can be made beside it;
  /// the LineFile is then as it was, an open file still open where it was. A bound file
  /// with other hard links is replaced like any other: its other names keep the old text,
  /// and it is never emptied and written in place, where a failure would leave it cut. On
  /// success an open file stays held until the commit has replaced it (see
  /// ReleaseReplacedFile).
  /// Synced, the data reach the disk before they replace an existing file (a new name is
  /// not synced), and they start on their way there while the file is written.
  void OpenForReplacing(Use use = Use::kStrict, Durability durability = Durability::kSynced);
  /// Tells, making nothing, whether OpenForReplacing would be refused: what stands in the
  /// way of replacing the bound file, and a folder that takes no new file; the code (5 with
  /// FailureReason naming the obstacle) left as OpenForReplacing would leave it.
  void CheckReplacing(Use use = Use::kStrict);
  /// Opens a new file for writing in the folder of the bound file (through a symbolic link,
  /// in its target's folder) that no other program reaches and that is gone once closed, or
  /// with the process however it ends: on Linux it has no name, on Windows one of its own
  /// that goes with it. The bound name stays as it was. False, with nothing reported and
  /// the LineFile closed, where the host or the file system makes no such file; else true,
  /// a failure to make it reported as any open's. ReadFromStart then reads what was written.
  bool OpenUnnamed(Use use = Use::kStrict);
  /// Opens the host's standard output for writing, through a handle of its own that Close
  /// releases (standard output stays open); an open file is closed first. The bound name
  /// stays as it was.
  void OpenStandardOutput(Use use = Use::kStrict);
  /// Reads the open file over from its first line: one open for reading starts again, and
  /// one that OpenUnnamed opened and that was written turns to reading through the same
  /// handle, pending text written out first.
  void ReadFromStart(Use use = Use::kStrict);
  /// Writes out everything and puts the new file in the bound file's place, keeping that
  /// file's permissions, owner, extended attributes and inode flags where it may, synced as
  /// OpenForReplacing was told. A bound file that did not exist yet appears under its name. The
  /// LineFile stays open for writing, now on the bound file. Without a replacement under way it
  /// writes out what is pending. A tolerant commit that fails drops the new file and leaves the
  /// bound file as it was; one that was open is open again as before OpenForReplacing
  /// (where the host let it go for the replace, from its start for reading, from its end
  /// for writing).
  void CommitReplacement(Use use = Use::kStrict);
  /// What the last commit could not keep of the replaced file (an owner this user may not
  /// give the file, an attribute or flag the host refused); empty once OpenForReplacing
  /// starts anew.
  const hostfile::NotCarried& NotCarried() const { return replacement_.notCarried(); }
  /// Releases the old file that a commit replaced while this LineFile held it; freeing its
  /// blocks can take a while, so the caller picks the moment. Close and every open do it
  /// too.
  void ReleaseReplacedFile();

  /// Reads the next line into `line`; at the end, or from a Ctrl-Z on, gives an empty line.
  void ReadLine(Line& line, Use use = Use::kStrict);
  /// ReadLine and AtEnd in one call, the line handed out as a view: false at the end, or from a
  /// Ctrl-Z on; else the next line goes to `line`, a view into the read block where it stands
  /// whole there, else into a copy of its first kLineCapacity bytes. The view stays valid until
  /// the next operation that reads, opens or closes the file. A line that ends within the read
  /// block is handed out here; the rest (a refill, a line across two blocks, the end) is
  /// NextViewAtEdge's.
  [[gnu::always_inline]] bool NextView(std::string_view& line, Use use = Use::kStrict) {
    const auto takeOne = [&line](std::string_view inBlock, bool) {
      line = inBlock;
      return false;
    };
    return TakeLinesInBlock(takeOne) == 1 || NextViewAtEdge(line, use);
  }
  /// Hands each line that ends within the read block, from the read position on, to
  /// `take(line, exact)` (`exact` as LastLineExact would tell), until `take` returns false
  /// or the next line is NextViewAtEdge's. The reader's place stays in
  /// locals meanwhile, so calls that `take` makes cost it nothing. Gives the lines handed out.
  template <typename Take>
  [[gnu::always_inline]] std::size_t TakeLinesInBlock(Take&& take) {
    const char* text = buffer_.get();
    const uint64_t* map = endMap_;
    const std::size_t words = endWords_;
    const std::size_t end = end_;
    std::size_t begin = begin_;
    std::size_t word = endWord_;
    uint64_t bits = endBits_;
    std::size_t taken = 0;
    bool exact = lastExact_;
    for (bool more = true; more;) {
      while (bits == 0 && word + 1 < words) bits = map[++word];
      if (bits == 0) break;
      const std::size_t stop = word * kScanWord + static_cast<std::size_t>(std::countr_zero(bits));
      // A CR closing the block may have its LF in the next one.
      if (stop + 1 >= end) break;
      const bool pair = text[stop] == '\r' && text[stop + 1] == '\n';
      const std::size_t length = stop - begin;
      bits &= bits - 1;
      exact = pair && length <= kLineCapacity;
      const std::string_view line{text + begin, length < kLineCapacity ? length : kLineCapacity};
      begin = stop + 1 + pair;
      ++taken;
      more = take(line, exact);
    }
    begin_ = begin;
    endWord_ = word;
    endBits_ = bits;
    lastExact_ = exact;
    return taken;
  }
  /// Reads the file from the read position, at the start of a line, to its end or a Ctrl-Z,
  /// handing to `take(line)` each line whose byte at `column` (below kLeadBytes) is one of
  /// `bytes`, as NextView would hand it out. The other lines are never taken apart: only those
  /// bytes are looked for, so the cost is little more than the read. `passed()` is told after
  /// each block.
  template <typename Take, typename Passed>
  void TakeLinesWithByteAt(std::size_t column, EitherByte bytes, Take&& take, Passed&& passed,
                           Use use = Use::kStrict) {
    std::string_view line;
    do {
      while (NextLineWithByteInBlock(column, bytes, line, use)) take(line);
      passed();
    } while (ReadBlockToScan(use));
  }
  /// Bytes before a read block kept for TakeLinesWithByteAt's look behind a byte it found.
  static constexpr std::size_t kLeadBytes = line_block::kLeadBytes;
  /// Bytes looked at in one step of a scan, one bit each in a word of the line-end map.
  static constexpr std::size_t kScanWord = line_block::kWord;
  /// True when the next ReadLine, NextView or AtEnd reads nothing from the file, so views handed
  /// out so far stay valid through it.
  [[gnu::always_inline]] bool NextLineInBlock() {
    // A line end still marked ahead lies in the block, even a CR that closes it.
    if (endBits_ != 0) return true;
    return state_ == State::kReading && begin_ < end_ &&
           (NextLineEnd() < endOfText_ || endOfText_ < end_);
  }
  /// True when the line last handed out stands in the read block exactly as writing it back
  /// gives it: followed there by CR LF, and not cut.
  bool LastLineExact() const { return lastExact_; }
  /// True when `line`, the view NextView or TakeLinesInBlock handed out last, is the first
  /// kLineCapacity bytes of a longer line. Valid as long as the view is.
  bool WasCut(std::string_view line) const;
  /// True when `line`, a view WasCut tells was cut, held nothing but spaces and tabs, the
  /// bytes cut off included. Valid as long as the view is.
  bool CutLineIsBlank(std::string_view line) const;
  /// Where reading stopped at a Ctrl-Z, passes it: reading goes on behind it as if it were
  /// not there, up to the next one. `continuesLine` tells whether text stands right before
  /// it (not a line end, nor another Ctrl-Z): the first line behind it then goes on with
  /// the line it cut. False, with nothing changed, when reading has not stopped at a Ctrl-Z.
  bool PassEndOfText(bool& continuesLine);
  /// True when no byte is left or the next byte is Ctrl-Z.
  bool AtEnd(Use use = Use::kStrict);
  /// True when every line of the file, open for reading and not read yet, ends in CR LF and
  /// is at most kLineCapacity bytes long, and the file holds no Ctrl-Z: reading it and writing
  /// it back gives the same bytes. Reads the whole file, then starts reading it over.
  bool ReadsBackExactly(Use use = Use::kStrict);
  /// True when the bytes that reading gives next, from the start of a line, are `text` and
  /// stand so in the read block: `text` is whole lines, each at most kLineCapacity bytes
  /// without CR, LF or Ctrl-Z and followed by CR LF, so those bytes read as its lines. They
  /// are then read past. Otherwise false, and nothing is read: the bytes differ, or reach
  /// beyond the block, where the lines are to be read one by one.
  bool SkipIfNext(std::string_view text);
  /// Passes the next block of the file (at most the target's write buffer), open for reading
  /// and known to read back exactly, unchanged to `target`, open for writing; false once the
  /// file is used up or on a failure (reported: a failure to write by `target`).
  bool PassTo(LineFile& target, Use use = Use::kStrict);
  /// Device, inode, size and times of the open file.
  hostfile::Identity Identity() const;

  void Write(std::string_view text, Use use = Use::kStrict);
  void Write(const Line& text, Use use = Use::kStrict) { Write(text.view(), use); }
  /// Appends CR LF.
  void EndLine(Use use = Use::kStrict);
  /// Write(text) and EndLine() in one call.
  void WriteLine(std::string_view text, Use use = Use::kStrict);
  void WriteLine(const Line& text, Use use = Use::kStrict) { WriteLine(text.view(), use); }

  /// Writes out pending text and releases the file; the LineFile is closed even when that
  /// fails. An uncommitted temporary file is removed.
  void Close(Use use = Use::kStrict);

  /// Returns the pending result code and sets it to 0.
  int TakeResult();
  /// Why the last failure happened: the host's words ("Permission denied", "File is
  /// immutable"), else what its result code means. Empty while nothing has failed.
  const char* FailureReason() const { return failureReason_; }

  const Line& name() const { return name_; }
  /// The bound name in the host's form.
  const HostName& hostName() const { return hostName_; }
  bool IsOpen() const { return state_ != State::kClosed; }
  bool IsOpenForReading() const { return state_ == State::kReading; }
  bool IsOpenForWriting() const { return state_ == State::kWriting; }
  /// Bytes read so far and the file's size when it was opened for reading (for progress).
  std::size_t BytesRead() const;
  std::size_t SizeAtOpen() const { return sizeAtOpen_; }

 private:
  enum class State { kClosed, kReading, kWriting };
  /// Past every offset of the block, and one more still.
  static constexpr std::size_t kNoLineEnd = static_cast<std::size_t>(-1) / 2;

  /// Ends the program (strict) or leaves `code` pending (tolerant); `callSite` is the
  /// return address into the caller of the public operation.
  void Fail(int code, Use use, void* callSite);
  /// True when open for reading; otherwise reports 103 or 104.
  bool CheckReadable(Use use, void* callSite);
  /// True when open for writing; otherwise reports 103 or 105.
  bool CheckWritable(Use use, void* callSite);
  /// Opens the bound file for reading or writing (`mode`), an open file closed first.
  void Open(State mode, Use use, void* callSite, bool sharedRead = false);
  /// Closes an open file; false when that or the bound name is refused (reported).
  bool PrepareOpen(Use use, void* callSite);
  /// False, with 123 reported, when the bound name cannot reach the host.
  bool CheckName(Use use, void* callSite);
  void StartReading();
  void StartWriting();
  /// Makes the block reading goes through (zeroed, the bytes before it a line end); throws
  /// std::bad_alloc where there is no memory for it.
  void MakeBlock();
  /// Frees the block of a work file that writes through a buffer of its own (see the
  /// constructor), once closed.
  void FreeLentBlock();
  /// Refills the read buffer; false at the end of the file or after a failure.
  bool FillBuffer(Use use, void* callSite);
  /// Reads the next block and finds where its text stops (endOfText_), its lines not looked
  /// at; false at the end of the file or after a failure.
  bool ReadBlock(Use use, void* callSite);
  /// No line end known: NextView takes its slow way.
  void ForgetLineEnds();
  /// Marks in endMap_ every line end of the text of the block: a CR, or an LF that follows
  /// no CR there.
  void MarkLineEnds();
  /// Offset of the next line end at or after begin_ in the text of the block, or kNoLineEnd.
  [[gnu::always_inline]] std::size_t NextLineEnd() {
    while (endBits_ == 0) {
      if (endWord_ + 1 >= endWords_) return kNoLineEnd;
      endBits_ = endMap_[++endWord_];
    }
    return endWord_ * kScanWord + static_cast<std::size_t>(std::countr_zero(endBits_));
  }
  /// NextView where its line does not simply end within the block.
  bool NextViewAtEdge(std::string_view& line, Use use);
  /// The next line with one of `bytes` at `column` from begin_ in the block, a line that runs
  /// on past the block gathered from the next; false once the block or the text ends without
  /// one.
  bool NextLineWithByteInBlock(std::size_t column, EitherByte bytes, std::string_view& line,
                               Use use);
  /// Reads the next block for TakeLinesWithByteAt, its lines not looked at; false after a
  /// Ctrl-Z, at the end of the file or on a failure.
  bool ReadBlockToScan(Use use);
  /// True when a line starts at `start` (before the block where negative) and runs on at
  /// least to `byteAt`.
  bool StartsLineReaching(std::ptrdiff_t start, std::size_t byteAt) const;
  /// The line from `start` whose byte looked for stands at `byteAt`, as NextView would hand it
  /// out; begin_ goes to its end.
  std::string_view TakeLineWithByte(std::ptrdiff_t start, std::size_t byteAt, Use use,
                                    void* callSite);
  /// Keeps the last kLeadBytes bytes of the block right before it, before it is read over.
  void KeepLead();
  /// True with a byte to read at begin_; false at the end of the file or on a failure.
  bool ReadyToRead(Use use, void* callSite);
  /// The next line as a view, on a file known to be open for reading.
  std::string_view TakeView(Use use, void* callSite);
  /// Passes the line end at `stop`; false when the line runs on past the block.
  bool PassLineEnd(std::size_t stop);
  /// The rest of a line that runs on past the read block, gathered in carry_.
  std::string_view TakeStraddlingLine(std::size_t start, Use use, void* callSite);
  /// Offset of the next line end at or after begin_ in the text of the block, or endOfText_.
  std::size_t NextStop();
  /// Starts reading the file over from its first byte.
  bool Rewind(Use use, void* callSite);
  /// Buffers `text` for writing, writing out full buffers.
  void Append(std::string_view text, Use use, void* callSite);
  /// Writes out the buffered text; returns the result code.
  int WritePending();
  /// Counts `bytes` just written to the file; for a replacement its commit syncs, asks the
  /// host to start writing each further kWritebackStretch to the disk.
  void NoteWritten(std::size_t bytes);
  /// Writes out, releases the file and drops an uncommitted replacement; the first failure.
  int Release();
  /// Closes and deletes the temporary file of an uncommitted replacement.
  void DiscardReplacement();
  /// After a failed commit: DiscardReplacement, and the file it was to replace this
  /// LineFile's again, in the state it had before OpenForReplacing.
  void ReturnToReplacedFile();

  Line name_;
  HostName hostName_;
  State state_ = State::kClosed;
  hostfile::Handle handle_;
  /// Frees what calloc gave: a large zeroed block whose pages count once they are used, the
  /// block proper starting kLeadBytes into it (read, the bytes before a block stand there).
  struct FreeBytes {
    void operator()(char* block) const;
  };
  std::unique_ptr<char[], FreeBytes> buffer_;  ///< the block; none for a work file not read
  char* writeBytes_ = nullptr;  ///< where written text is gathered: the block, or the caller's
  bool blockLent_ = false;      ///< the block is made for reading and freed on closing
  std::size_t begin_ = 0;       ///< next unread byte (reading)
  std::size_t end_ = 0;         ///< bytes in the buffer (reading and writing)
  std::size_t writeBuffer_ = kWriteBuffer;  ///< the most written text held before it goes out
  bool endOfFile_ = false;
  std::size_t consumed_ = 0;  ///< bytes read before the buffer's start
  std::size_t sizeAtOpen_ = 0;
  std::size_t endOfText_ = 0;  ///< first Ctrl-Z in the buffer, or end_ (reading)
  // The line ends of the block, one bit a byte: walked word by word, a word's ends before
  // begin_ already cleared in endBits_.
  uint64_t* endMap_ = nullptr;  ///< in the block of buffer_, after it
  std::size_t endWords_ = 0;    ///< words of endMap_ in use; none unless reading
  std::size_t endWord_ = 0;
  uint64_t endBits_ = 0;
  bool skipLineFeed_ = false;  ///< a CR ended the last block: an LF opening the next is its end
  bool lastExact_ = false;
  Line carry_;                  ///< a line that straddles two read blocks
  bool carryCut_ = false;       ///< that line was longer than carry_ holds
  bool carryCutBlank_ = false;  ///< what carry_ could not hold was blank
  /// Under way, writes go to a new file awaiting CommitReplacement; reserved at once unless
  /// NeverReplaced.
  FileReplacement replacement_;
  State replacedState_ = State::kClosed;  ///< of the file a replacement under way is to replace
  int result_ = 0;
  char failureReason_[128] = {};
};

}  // namespace qorvel
