#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/file.hpp"
#include "platform/line.hpp"

namespace qorvel {

/// Result codes a LineFile reports (other values are the host's own error numbers).
namespace result {
inline constexpr int kOk = 0;
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kAccessDenied = 5;
inline constexpr int kDiskWriteError = 101;
inline constexpr int kFileNotOpen = 103;
inline constexpr int kNotOpenForInput = 104;
inline constexpr int kNotOpenForOutput = 105;
inline constexpr int kInvalidName = 123;
}  // namespace result

/// How a caller takes a failure. A strict use ends the program with the run-time error
/// report; a tolerant use leaves the result code pending for TakeResult().
enum class Use { kStrict, kTolerant };

/// Whether a committed replacement is forced to the disk before it takes the old file's
/// place. Unsynced suits files that can be made again (the work files).
enum class Durability { kSynced, kUnsynced };

/// What replacing does with a file that has more than one hard link: replace it like any
/// other (which parts it from its other names) or write it in place.
enum class HardLinks { kReplace, kWriteInPlace };

/// A line-oriented text file bound to a name: read one Line at a time (CR, LF, CR LF or a
/// lone CR end a line; Ctrl-Z ends the file; lines are cut at 255 bytes), written with
/// CR LF after every line. Reads and writes go through one large block buffer. Opens are
/// exclusive: while a LineFile holds a file, every other open of it fails with code 5.
class LineFile {
 public:
  LineFile();
  ~LineFile();
  LineFile(const LineFile&) = delete;
  LineFile& operator=(const LineFile&) = delete;

  /// Gives the name; an open file is closed first (its failure is not reported). Never fails.
  /// A Line is taken as the CP866 bytes the screen shows.
  void Bind(const Line& name);
  void Bind(const HostName& name);
  /// Opens the existing file at its first line; an open file is closed first.
  void OpenForReading(Use use = Use::kStrict);
  /// Creates the file, or empties an existing one; an open file is closed first.
  void OpenForWriting(Use use = Use::kStrict);
  /// Like OpenForWriting, but the text goes to a new file beside the bound one (through
  /// a symbolic link, beside its target) that CommitReplacement puts in its place, so the
  /// bound file is never seen empty or partial. Refused (5, with FailureReason naming the
  /// obstacle) when the bound file cannot be replaced or no file can be made beside it;
  /// the LineFile is then as it was, an open file still open where it was. On success an
  /// open file stays held until the commit has replaced it (see ReleaseReplacedFile).
  void OpenForReplacing(Use use = Use::kStrict, HardLinks links = HardLinks::kReplace);
  /// Writes out everything and puts the new file in the bound file's place, keeping that
  /// file's permissions, owner and extended attributes. Synced, the data reach the disk
  /// before they replace an existing file (a new name is not synced). A bound file that
  /// did not exist yet appears under its name. The LineFile stays open for writing, now on
  /// the bound file. Without a replacement under way it writes out what is pending.
  void CommitReplacement(Use use = Use::kStrict, Durability durability = Durability::kSynced);
  /// Releases the old file that a commit replaced while this LineFile held it; freeing its
  /// blocks can take a while, so the caller picks the moment. Close and every open do it
  /// too.
  void ReleaseReplacedFile();

  /// Reads the next line into `line`; at the end, or from a Ctrl-Z on, gives an empty line.
  void ReadLine(Line& line, Use use = Use::kStrict);
  /// True when no byte is left or the next byte is Ctrl-Z.
  bool AtEnd(Use use = Use::kStrict);
  /// Copies lines to `target`, open for writing, exactly as ReadLine and WriteLine one line
  /// at a time would, but lines that come out unchanged go over as one block: at least one
  /// line, at most what is left of the read buffer. `last` gets the last line copied. For
  /// streaming a whole file, called until AtEnd; a failure is reported as theirs would be.
  void CopyLinesTo(LineFile& target, Line& last, Use use = Use::kStrict);
  /// The line `ahead` bytes past the read position, CR LF included, when reading it gives
  /// exactly its bytes: it ends with CR LF inside the read buffer, before any Ctrl-Z, and
  /// holds at most kLineCapacity bytes. Empty otherwise, also when the buffer is used up or
  /// the file is not open for reading: it never reads from the file. Lines lie one behind
  /// another, so the lines from the read position on start at PlainLineAhead(0).data(). The
  /// text stays valid until an operation that reads or opens or closes the file.
  std::string_view PlainLineAhead(std::size_t ahead) const;
  /// Passes over the first `bytes` bytes of lines that PlainLineAhead gave, as reading them
  /// would.
  void SkipPlainLines(std::size_t bytes);

  void Write(std::string_view text, Use use = Use::kStrict);
  void Write(const Line& text, Use use = Use::kStrict) { Write(text.view(), use); }
  /// Appends CR LF.
  void EndLine(Use use = Use::kStrict);
  /// Write(text) and EndLine() in one call.
  void WriteLine(const Line& text, Use use = Use::kStrict);

  /// Writes out pending text and releases the file; the LineFile is closed even when that
  /// fails. An uncommitted temporary file is removed.
  void Close(Use use = Use::kStrict);

  /// Returns the pending result code and sets it to 0.
  int TakeResult();
  /// The host's text for the last failure ("Permission denied", "File is immutable").
  const char* FailureReason() const { return failureReason_; }

  const Line& name() const { return name_; }
  bool IsOpen() const { return state_ != State::kClosed; }
  bool IsOpenForReading() const { return state_ == State::kReading; }
  bool IsOpenForWriting() const { return state_ == State::kWriting; }
  /// Bytes read so far and the file's size when it was opened for reading (for progress).
  std::size_t BytesRead() const;
  std::size_t SizeAtOpen() const { return sizeAtOpen_; }

 private:
  enum class State { kClosed, kReading, kWriting };

  /// Ends the program (strict) or leaves `code` pending (tolerant); `callSite` is the
  /// return address into the caller of the public operation.
  void Fail(int code, Use use, void* callSite);
  /// True when open for reading; otherwise reports 103 or 104.
  bool CheckReadable(Use use, void* callSite);
  /// True when open for writing; otherwise reports 103 or 105.
  bool CheckWritable(Use use, void* callSite);
  /// Closes an open file; false when that or the bound name is refused (reported).
  bool PrepareOpen(Use use, void* callSite);
  /// False, with 123 reported, when the bound name cannot reach the host.
  bool CheckName(Use use, void* callSite);
  void StartReading();
  void StartWriting();
  /// Refills the read buffer; false at the end of the file or after a failure.
  bool FillBuffer(Use use, void* callSite);
  /// ReadLine on a file known to be open for reading.
  void TakeLine(Line& line, Use use, void* callSite);
  /// End of the run of lines from begin_ on that copying leaves unchanged; see the .cpp.
  std::size_t FindPlainLines(std::size_t& lastLine);
  /// Offset just behind the CR LF of the line at `from` when reading leaves it unchanged;
  /// `from` itself when it does not.
  std::size_t PlainLineEnd(std::size_t from) const;
  /// Offset of the next CR, LF or Ctrl-Z in the buffer, or end_ when there is none.
  std::size_t FindLineStop();
  /// Buffers `text` for writing, writing out full buffers.
  void Append(std::string_view text, Use use, void* callSite);
  /// Append, but a block that would fill the buffer is written out directly.
  void AppendBlock(std::string_view block, Use use, void* callSite);
  /// Writes out the buffered text; returns the result code.
  int WritePending();
  /// Writes out, releases the file and drops an uncommitted replacement; the first failure.
  int Release();
  /// Closes and deletes the temporary file of an uncommitted replacement.
  void DiscardReplacement();
  /// Release() with its failure ignored.
  void CloseQuietly();

  Line name_;
  HostName hostName_;
  State state_ = State::kClosed;
  hostfile::Handle handle_;
  std::unique_ptr<char[]> buffer_;
  std::size_t begin_ = 0;  ///< next unread byte (reading)
  std::size_t end_ = 0;    ///< bytes in the buffer (reading and writing)
  bool endOfFile_ = false;
  std::size_t consumed_ = 0;  ///< bytes read before the buffer's start
  std::size_t sizeAtOpen_ = 0;
  std::size_t endOfText_ = 0;  ///< first Ctrl-Z in the buffer, or end_ (reading)
  bool replacing_ = false;     ///< writes go to a new file awaiting CommitReplacement
  std::unique_ptr<hostfile::Replacement> replacement_;
  int result_ = 0;
  char failureReason_[128] = {};
};

}  // namespace qorvel
