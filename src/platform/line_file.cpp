// LineFile: line rules, block buffering and result handling over the host primitives.

#include "platform/line_file.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/byte_masks.hpp"
#include "platform/host_error.hpp"
#include "platform/runtime_error.hpp"
#include "platform/standard_streams.hpp"

namespace qorvel {
namespace {

// Read block and write buffer stay within a core's L2 cache together with the buffers of the
// other files a command works on (a buffer of 1 MiB makes a copy two to three times slower).
constexpr std::size_t kReadBlock = LineFile::kReadBlock;
constexpr std::size_t kWriteBuffer = LineFile::kWriteBuffer;
// Text is looked at 64 bytes at a time, which may load up to 63 bytes past it.
constexpr std::size_t kWord = LineFile::kScanWord;
// The block is preceded by the last bytes of the one before (see KeepLead).
constexpr std::size_t kBufferSize =
    LineFile::kLeadBytes + std::max(kReadBlock, kWriteBuffer) + kWord;
// The line-end map of a read block, one bit a byte, follows the buffer in its block.
constexpr std::size_t kEndMapOffset = (kBufferSize + 7) / 8 * 8;
constexpr std::size_t kBlockSize = kEndMapOffset + kReadBlock / kWord * sizeof(uint64_t);
constexpr char kCarriageReturn = 13;
constexpr char kLineFeed = 10;
constexpr char kEndOfText = 26;  // Ctrl-Z: nothing after it is read
// What reading gives at the end: an empty line that still points somewhere.
constexpr std::string_view kNoLine = "";

using masks::FirstWordBytes;
using masks::WordBytesEqual;

/// Checks, one 64-byte word after another, that text free of Ctrl-Z reads back exactly: every
/// CR is followed by an LF and every LF preceded by a CR, and no two line ends are more than
/// a line's worth apart. Constant work per word: lines within one word are short.
class ExactTextCheck {
 public:
  /// Checks the next `n` bytes at `at` (n <= 64, and 64 bytes readable there).
  void Take(const char* at, std::size_t n) {
    const uint64_t valid = FirstWordBytes(n);
    const uint64_t returns = WordBytesEqual(at, kCarriageReturn) & valid;
    const uint64_t feeds = WordBytesEqual(at, kLineFeed) & valid;
    if (((returns << 1) | pendingReturn_) != feeds) exact_ = false;
    pendingReturn_ = n == kWord ? returns >> (kWord - 1) : 0;
    if (feeds != 0) {
      const std::size_t first = offset_ + static_cast<std::size_t>(std::countr_zero(feeds));
      if (first - lastFeed_ > kLineCapacity + kLineEnd.size()) exact_ = false;
      lastFeed_ = offset_ + kWord - 1 - static_cast<std::size_t>(std::countl_zero(feeds));
    }
    offset_ += n;
  }
  /// True when every byte taken was exact text ending with a line end (or none was taken).
  bool Exact() const {
    return exact_ && pendingReturn_ == 0 && (offset_ == 0 || lastFeed_ + 1 == offset_);
  }

 private:
  std::size_t offset_ = 0;
  std::size_t lastFeed_ = static_cast<std::size_t>(-1);  ///< as if a line ended before the file
  uint64_t pendingReturn_ = 0;                           ///< a CR closed the last word
  bool exact_ = true;
};

/// At most a line's worth of `text`.
std::string_view Cut(const char* text, std::size_t n) {
  return {text, std::min(n, static_cast<std::size_t>(kLineCapacity))};
}

/// Offset of the first CR or LF from `from` up to `end`, or `end`.
std::size_t FindLineStop(const char* text, std::size_t from, std::size_t end) {
  for (std::size_t at = from; at < end; at += kWord) {
    const char* word = text + at;
    const uint64_t stops =
        (WordBytesEqual(word, kCarriageReturn) | WordBytesEqual(word, kLineFeed)) &
        FirstWordBytes(end - at);
    if (stops != 0) return at + static_cast<std::size_t>(std::countr_zero(stops));
  }
  return end;
}

bool IsLineEnd(char c) { return c == kCarriageReturn || c == kLineFeed; }

}  // namespace

// Zeroed once, so the scan past the text never looks at bytes nothing wrote; calloc leaves
// the pages of a large block untouched until they are used, so a file only ever read does not
// pay for the write buffer's size, and one only ever written not for the line-end map.
LineFile::LineFile(NeverReplaced) {
  char* bytes = static_cast<char*>(std::calloc(kBlockSize, 1));
  if (bytes == nullptr) throw std::bad_alloc();
  buffer_.reset(bytes + kLeadBytes);
  endMap_ = reinterpret_cast<uint64_t*>(bytes + kEndMapOffset);
}

// Made with the file, so that a save allocates nothing while the program runs.
LineFile::LineFile() : LineFile(NeverReplaced{}) {
  replacement_ = std::make_unique<hostfile::Replacement>();
}

void LineFile::FreeBytes::operator()(char* block) const { std::free(block - kLeadBytes); }

LineFile::~LineFile() { Release(); }

// ---------------------------------------------------------------------------------------
// Results.

const char* result::Meaning(int code) {
  switch (code) {
    case kFileNotFound:
      return "File not found";
    case kPathNotFound:
      return "Path not found";
    case kAccessDenied:
      return "Access denied";
    case kDiskWriteError:
      return "Disk write error";
    case kFileNotOpen:
      return "File not open";
    case kNotOpenForInput:
      return "File not open for input";
    case kNotOpenForOutput:
      return "File not open for output";
    case kInvalidName:
      return "Invalid file name";
    default:
      return hostfile::HostErrorText(static_cast<unsigned long>(code));
  }
}

void LineFile::Fail(int code, Use use, void* callSite) {
  // The host's words are taken once, so a later failure that found none never shows them.
  const char* hostReason = hostfile::FailureReason();
  std::snprintf(failureReason_, sizeof failureReason_, "%s",
                hostReason[0] != '\0' ? hostReason : result::Meaning(code));
  hostfile::SetFailureReason("");
  if (use == Use::kTolerant) {
    result_ = code;
    return;
  }
  // The program ends here; a half-written replacement must not outlive it.
  if (replacing_) DiscardReplacement();
  RaiseRuntimeError(code, callSite);
}

int LineFile::TakeResult() {
  const int code = result_;
  result_ = result::kOk;
  return code;
}

bool LineFile::CheckReadable(Use use, void* callSite) {
  if (state_ == State::kReading) return true;
  hostfile::SetFailureReason(state_ == State::kClosed ? "File not open"
                                                      : "File not open for input");
  Fail(state_ == State::kClosed ? result::kFileNotOpen : result::kNotOpenForInput, use, callSite);
  return false;
}

bool LineFile::CheckWritable(Use use, void* callSite) {
  if (state_ == State::kWriting) return true;
  hostfile::SetFailureReason(state_ == State::kClosed ? "File not open"
                                                      : "File not open for output");
  Fail(state_ == State::kClosed ? result::kFileNotOpen : result::kNotOpenForOutput, use, callSite);
  return false;
}

// ---------------------------------------------------------------------------------------
// Opening and closing.

void LineFile::Bind(const Line& name) { Bind(HostName::FromCp866(name.view())); }

void LineFile::Bind(const HostName& name) {
  Release();
  hostName_ = name;
  name_ = name.shown();
}

bool LineFile::PrepareOpen(Use use, void* callSite) {
  if (IsOpen()) {
    if (const int code = Release(); code != 0) {
      Fail(code, use, callSite);
      return false;
    }
  }
  return CheckName(use, callSite);
}

bool LineFile::CheckName(Use use, void* callSite) {
  if (hostName_.usable()) return true;
  hostfile::SetFailureReason("Invalid file name");
  Fail(result::kInvalidName, use, callSite);
  return false;
}

void LineFile::StartReading() {
  state_ = State::kReading;
  // The file's start is a line's.
  std::memset(buffer_.get() - kLeadBytes, kLineFeed, kLeadBytes);
  begin_ = end_ = consumed_ = 0;
  ForgetLineEnds();
  endOfFile_ = false;
  endOfText_ = 0;
  skipLineFeed_ = false;
  sizeAtOpen_ = hostfile::Size(handle_);
}

void LineFile::StartWriting() {
  state_ = State::kWriting;
  begin_ = end_ = consumed_ = 0;
  ForgetLineEnds();
  sizeAtOpen_ = 0;
  writingBack_ = false;
  written_ = writtenBack_ = 0;
}

void LineFile::Open(State mode, Use use, void* callSite) {
  if (!PrepareOpen(use, callSite)) return;
  const bool reading = mode == State::kReading;
  if (const int code = reading ? hostfile::OpenForReading(hostName_, handle_)
                               : hostfile::OpenForWriting(hostName_, handle_);
      code != 0) {
    Fail(code, use, callSite);
  } else if (reading) {
    StartReading();
  } else {
    StartWriting();
  }
}

[[gnu::noinline]] void LineFile::OpenForReading(Use use) {
  Open(State::kReading, use, __builtin_return_address(0));
}

[[gnu::noinline]] void LineFile::OpenForWriting(Use use) {
  Open(State::kWriting, use, __builtin_return_address(0));
}

[[gnu::noinline]] void LineFile::OpenForReplacing(Use use, Durability durability) {
  void* callSite = __builtin_return_address(0);
  // An earlier replacement that was never committed goes first; so does the old file of
  // an earlier commit.
  if (replacing_) DiscardReplacement();
  ReleaseReplacedFile();
  if (!CheckName(use, callSite)) return;
  if (!replacement_) replacement_ = std::make_unique<hostfile::Replacement>();
  // Text still pending for the bound file reaches it before anything else happens.
  if (state_ == State::kWriting) {
    if (const int code = WritePending(); code != 0) {
      Fail(code, use, callSite);
      return;
    }
  }
  // The file as it is stays open, and untouched, until the new one is under way.
  hostfile::Handle fresh;
  replacement_->notCarried = {};
  if (const int code = hostfile::BeginReplacement(hostName_, handle_, *replacement_, fresh);
      code != 0) {
    Fail(code, use, callSite);
    return;
  }
  replacedState_ = state_;
  if (IsOpen()) replacement_->replaced = handle_;
  handle_ = fresh;
  replacing_ = true;
  durability_ = durability;
  StartWriting();
  // The sync of the commit then waits only for the last stretch, not for the whole file.
  writingBack_ = hostfile::SyncsOnCommit(*replacement_, durability == Durability::kSynced);
}

[[gnu::noinline]] void LineFile::CommitReplacement(Use use) {
  void* callSite = __builtin_return_address(0);
  if (!CheckWritable(use, callSite)) return;
  int code = WritePending();
  if (code == 0 && replacing_) {
    code = hostfile::CommitReplacement(handle_, *replacement_, durability_ == Durability::kSynced);
  }
  if (code != 0) {
    Fail(code, use, callSite);
    // Tolerant: the new file goes, the bound file stays as it was.
    if (replacing_) ReturnToReplacedFile();
    return;
  }
  replacing_ = false;
}

void LineFile::ReturnToReplacedFile() {
  const hostfile::Handle replaced = replacement_->replaced;
  replacement_->replaced = {};
  DiscardReplacement();
  if (!replaced.IsOpen()) return;
  handle_ = replaced;
  if (replacedState_ == State::kReading) {
    StartReading();
  } else {
    StartWriting();
  }
}

[[gnu::noinline]] void LineFile::CheckReplacing(Use use) {
  void* callSite = __builtin_return_address(0);
  if (!CheckName(use, callSite)) return;
  if (const int code = hostfile::CheckReplaceable(hostName_, handle_); code != 0) {
    Fail(code, use, callSite);
  }
}

[[gnu::noinline]] bool LineFile::OpenUnnamed(Use use) {
  void* callSite = __builtin_return_address(0);
  if (!PrepareOpen(use, callSite)) return true;
  bool unsupported = false;
  if (const int code = hostfile::CreateUnnamed(hostName_, handle_, unsupported); code != 0) {
    Fail(code, use, callSite);
    return true;
  }
  if (unsupported) return false;
  StartWriting();
  return true;
}

[[gnu::noinline]] void LineFile::OpenStandardOutput(Use use) {
  void* callSite = __builtin_return_address(0);
  if (IsOpen()) {
    if (const int code = Release(); code != 0) {
      Fail(code, use, callSite);
      return;
    }
  }
  if (const int code = hostfile::OpenStandardOutput(handle_); code != 0) {
    Fail(code, use, callSite);
    return;
  }
  StartWriting();
}

[[gnu::noinline]] void LineFile::ReadFromStart(Use use) {
  void* callSite = __builtin_return_address(0);
  if (state_ == State::kWriting) {
    if (const int code = WritePending(); code != 0) {
      Fail(code, use, callSite);
      return;
    }
  } else if (!CheckReadable(use, callSite)) {
    return;
  }
  Rewind(use, callSite);
}

void LineFile::ReleaseReplacedFile() {
  if (replacement_) hostfile::CloseReplaced(*replacement_);
}

int LineFile::Release() {
  ReleaseReplacedFile();
  if (!IsOpen()) return result::kOk;
  if (replacing_) {
    DiscardReplacement();
    return result::kOk;
  }
  int code = state_ == State::kWriting ? WritePending() : result::kOk;
  const int closeCode = hostfile::Close(handle_);
  if (code == result::kOk) code = closeCode;
  state_ = State::kClosed;
  ForgetLineEnds();
  return code;
}

void LineFile::DiscardReplacement() {
  hostfile::DropReplacement(handle_, *replacement_);
  replacing_ = false;
  end_ = 0;
  state_ = State::kClosed;
  ForgetLineEnds();
}

[[gnu::noinline]] void LineFile::Close(Use use) {
  void* callSite = __builtin_return_address(0);
  if (!IsOpen()) {
    hostfile::SetFailureReason("File not open");
    Fail(result::kFileNotOpen, use, callSite);
    return;
  }
  if (const int code = Release(); code != 0) Fail(code, use, callSite);
}

// ---------------------------------------------------------------------------------------
// Reading.

bool LineFile::FillBuffer(Use use, void* callSite) {
  if (!ReadBlock(use, callSite)) return false;
  MarkLineEnds();
  return true;
}

bool LineFile::ReadBlock(Use use, void* callSite) {
  KeepLead();
  consumed_ += end_;
  begin_ = end_ = endOfText_ = 0;
  ForgetLineEnds();
  if (endOfFile_) return false;
  std::size_t got = 0;
  if (const int code = hostfile::Read(handle_, buffer_.get(), kReadBlock, got); code != 0) {
    endOfFile_ = true;
    Fail(code, use, callSite);
    return false;
  }
  end_ = got;
  endOfFile_ = got == 0;
  // The text of the block stops at its first Ctrl-Z; one search finds it for every pass.
  const void* endOfText = std::memchr(buffer_.get(), kEndOfText, got);
  endOfText_ = endOfText == nullptr
                   ? got
                   : static_cast<std::size_t>(static_cast<const char*>(endOfText) - buffer_.get());
  return got > 0;
}

void LineFile::ForgetLineEnds() {
  endWords_ = endWord_ = 0;
  endBits_ = 0;
}

void LineFile::MarkLineEnds() {
  const char* text = buffer_.get();
  const std::size_t words = (endOfText_ + kWord - 1) / kWord;
  uint64_t returnBefore = 0;  // a CR closed the word before
  for (std::size_t word = 0; word < words; ++word) {
    const char* at = text + word * kWord;
    const uint64_t returns = WordBytesEqual(at, kCarriageReturn);
    const uint64_t feeds = WordBytesEqual(at, kLineFeed);
    endMap_[word] = (returns | (feeds & ~(returns << 1 | returnBefore))) &
                    FirstWordBytes(endOfText_ - word * kWord);
    returnBefore = returns >> (kWord - 1);
  }
  endWords_ = words;
  endWord_ = 0;
  endBits_ = endWords_ == 0 ? 0 : endMap_[0];
}

// The bytes before the block and the block are one stretch, so its last kLeadBytes are
// those to keep even when the block is shorter.
void LineFile::KeepLead() {
  std::memmove(buffer_.get() - kLeadBytes, buffer_.get() + end_ - kLeadBytes, kLeadBytes);
}

// A byte found in the block is one looked for when a line starts exactly `column` bytes
// before it: a line end, or the file's start, right before that, and none in between.
[[gnu::noinline]] bool LineFile::NextLineWithByteInBlock(std::size_t column, EitherByte bytes,
                                                         std::string_view& line, Use use) {
  void* callSite = __builtin_return_address(0);
  if (!CheckReadable(use, callSite)) return false;
  lastExact_ = false;
  const char* text = buffer_.get();
  // Each word's hits are walked bit by bit, so a byte that starts no line costs a few steps.
  for (std::size_t word = begin_; word < endOfText_; word += kWord) {
    uint64_t hits = masks::WordBytesEqualEither(text + word, bytes.first, bytes.second) &
                    FirstWordBytes(endOfText_ - word);
    for (; hits != 0; hits &= hits - 1) {
      const std::size_t found = word + static_cast<std::size_t>(std::countr_zero(hits));
      const std::ptrdiff_t start =
          static_cast<std::ptrdiff_t>(found) - static_cast<std::ptrdiff_t>(column);
      if (StartsLineReaching(start, found)) {
        line = TakeLineWithByte(start, found, use, callSite);
        return true;
      }
    }
  }
  begin_ = endOfText_;
  return false;
}

bool LineFile::StartsLineReaching(std::ptrdiff_t start, std::size_t byteAt) const {
  const char* text = buffer_.get();
  if (!IsLineEnd(text[start - 1])) return false;
  return std::none_of(text + start, text + byteAt, IsLineEnd);
}

// A line that begins before the block stands whole before it, in the bytes kept there; one
// that runs on past the block is gathered in carry_.
std::string_view LineFile::TakeLineWithByte(std::ptrdiff_t start, std::size_t byteAt, Use use,
                                            void* callSite) {
  const char* text = buffer_.get();
  std::size_t stop = FindLineStop(text, byteAt, endOfText_);
  const std::string_view line =
      Cut(text + start, static_cast<std::size_t>(static_cast<std::ptrdiff_t>(stop) - start));
  if (stop < end_) {
    begin_ = stop;
    return line;
  }
  carry_ = line;
  while (ReadBlock(use, callSite)) {
    stop = FindLineStop(text, 0, endOfText_);
    carry_.Append(std::string_view(text, stop));
    if (stop < end_) break;
  }
  begin_ = std::min(stop, end_);
  return carry_.view();
}

[[gnu::noinline]] bool LineFile::ReadBlockToScan(Use use) {
  void* callSite = __builtin_return_address(0);
  if (!CheckReadable(use, callSite) || endOfText_ < end_) return false;
  skipLineFeed_ = false;
  return ReadBlock(use, callSite);
}

bool LineFile::ReadyToRead(Use use, void* callSite) {
  for (;;) {
    if (begin_ == end_ && !FillBuffer(use, callSite)) return false;
    if (!skipLineFeed_) return true;
    skipLineFeed_ = false;
    // That LF opens the block, so it is the first end marked there.
    if (buffer_[begin_] == kLineFeed) {
      ++begin_;
      endBits_ &= endBits_ - 1;
    }
  }
}

std::size_t LineFile::NextStop() { return std::min(NextLineEnd(), endOfText_); }

[[gnu::noinline]] void LineFile::ReadLine(Line& line, Use use) {
  void* callSite = __builtin_return_address(0);
  lastExact_ = false;
  line = CheckReadable(use, callSite) ? TakeView(use, callSite) : kNoLine;
}

[[gnu::noinline]] bool LineFile::NextViewAtEdge(std::string_view& line, Use use) {
  void* callSite = __builtin_return_address(0);
  lastExact_ = false;
  if (!CheckReadable(use, callSite) || !ReadyToRead(use, callSite)) return false;
  if (begin_ == endOfText_) return false;
  line = TakeView(use, callSite);
  return true;
}

std::string_view LineFile::TakeView(Use use, void* callSite) {
  if (!ReadyToRead(use, callSite)) return kNoLine;
  const std::size_t start = begin_;
  const std::size_t stop = NextStop();
  if (!PassLineEnd(stop)) return TakeStraddlingLine(start, use, callSite);
  lastExact_ = stop - start <= kLineCapacity && begin_ == stop + 2;
  return Cut(buffer_.get() + start, stop - start);
}

/// Passes the end of a line at `stop`: LF, CR or CR LF (the LF of a CR that closes the
/// block is passed when reading goes on), or a Ctrl-Z, which stays unread so that every later
/// read stops there. False when the line runs on past the block.
bool LineFile::PassLineEnd(std::size_t stop) {
  if (stop == endOfText_) {
    begin_ = stop;
    return endOfText_ < end_;
  }
  endBits_ &= endBits_ - 1;
  begin_ = stop + 1;
  if (buffer_[stop] != kCarriageReturn) return true;
  if (begin_ == end_) {
    skipLineFeed_ = true;
  } else if (buffer_[begin_] == kLineFeed) {
    ++begin_;
  }
  return true;
}

/// The line from `start` runs on to the end of the block: its bytes are gathered from as
/// many blocks as it spans, the first kLineCapacity of them kept.
std::string_view LineFile::TakeStraddlingLine(std::size_t start, Use use, void* callSite) {
  carry_ = std::string_view(buffer_.get() + start, end_ - start);
  std::size_t length = end_ - start;
  while (FillBuffer(use, callSite)) {
    const std::size_t stop = NextStop();
    carry_.Append(std::string_view(buffer_.get(), stop));
    length += stop;
    if (PassLineEnd(stop)) break;
  }
  carryCut_ = length > kLineCapacity;
  return carry_.view();
}

// A view into the block is followed there by its own bytes when cut, else by its line's end.
bool LineFile::WasCut(std::string_view line) const {
  if (line.size() < static_cast<std::size_t>(kLineCapacity)) return false;
  if (line.data() == carry_.data()) return carryCut_;
  const char* text = buffer_.get();
  if (line.data() < text || line.data() + kLineCapacity >= text + end_) return false;
  const char next = line[kLineCapacity];
  return !IsLineEnd(next) && next != kEndOfText;
}

// The byte before the block is the last kept from the one before, or a line feed at the
// file's start (see KeepLead).
[[gnu::noinline]] bool LineFile::PassEndOfText(bool& continuesLine) {
  if (state_ != State::kReading || begin_ != endOfText_ || endOfText_ >= end_) return false;
  const char* text = buffer_.get();
  const char before = text[static_cast<std::ptrdiff_t>(begin_) - 1];
  continuesLine = !IsLineEnd(before) && before != kEndOfText;
  begin_ = endOfText_ + 1;
  const void* next = std::memchr(text + begin_, kEndOfText, end_ - begin_);
  endOfText_ =
      next == nullptr ? end_ : static_cast<std::size_t>(static_cast<const char*>(next) - text);
  // The block's line ends are marked again up to the new stop; those before begin_ are passed.
  MarkLineEnds();
  endWord_ = begin_ / kWord;
  endBits_ = endWord_ < endWords_ ? endMap_[endWord_] & ~FirstWordBytes(begin_ % kWord) : 0;
  return true;
}

[[gnu::noinline]] bool LineFile::AtEnd(Use use) {
  void* callSite = __builtin_return_address(0);
  if (!CheckReadable(use, callSite) || !ReadyToRead(use, callSite)) return true;
  return begin_ == endOfText_;
}

std::size_t LineFile::BytesRead() const {
  return state_ == State::kReading ? consumed_ + begin_ : 0;
}

bool LineFile::Rewind(Use use, void* callSite) {
  if (const int code = hostfile::SeekToStart(handle_); code != 0) {
    Fail(code, use, callSite);
    return false;
  }
  StartReading();
  return true;
}

[[gnu::noinline]] bool LineFile::ReadsBackExactly(Use use) {
  void* callSite = __builtin_return_address(0);
  if (!CheckReadable(use, callSite)) return false;
  ExactTextCheck check;
  const char* buffer = buffer_.get();
  while (ReadBlock(use, callSite) && endOfText_ == end_) {
    for (std::size_t at = 0; at < end_; at += kWord)
      check.Take(buffer + at, std::min(kWord, end_ - at));
  }
  const bool noEndOfText = endOfText_ == end_;
  return Rewind(use, callSite) && noEndOfText && check.Exact();
}

// The last LF of `text` must lie before the block's end, as for a line handed out within the
// block; the line ends before the new read position are then taken off the walk.
bool LineFile::SkipIfNext(std::string_view text) {
  if (state_ != State::kReading || skipLineFeed_) return false;
  const std::size_t stop = begin_ + text.size();
  if (stop >= end_ || stop > endOfText_ ||
      std::memcmp(buffer_.get() + begin_, text.data(), text.size()) != 0) {
    return false;
  }
  begin_ = stop;
  endWord_ = stop / kWord;
  endBits_ = endWord_ < endWords_ ? endMap_[endWord_] & (~uint64_t{0} << (stop % kWord)) : 0;
  lastExact_ = true;
  return true;
}

// The block goes through the target's write buffer, emptied first: a read file uses only
// its read block, and a whole write buffer at a time is what writes fastest.
[[gnu::noinline]] bool LineFile::PassTo(LineFile& target, Use use) {
  void* callSite = __builtin_return_address(0);
  if (!CheckReadable(use, callSite) || !target.CheckWritable(use, callSite)) return false;
  // A failure to write is the target's, so that its reason names the file written.
  if (const int code = target.WritePending(); code != 0) {
    target.Fail(code, use, callSite);
    return false;
  }
  std::size_t copied = 0;
  char* block = target.buffer_.get();
  if (const int code = hostfile::Read(handle_, block, kWriteBuffer, copied); code != 0) {
    Fail(code, use, callSite);
    return false;
  }
  if (copied > 0) {
    if (const int code = hostfile::Write(target.handle_, block, copied); code != 0) {
      target.Fail(code, use, callSite);
      return false;
    }
  }
  target.NoteWritten(copied);
  consumed_ += copied;
  endOfFile_ = copied == 0;
  return copied > 0;
}

hostfile::Identity LineFile::Identity() const {
  return IsOpen() ? hostfile::IdentityOf(handle_) : hostfile::Identity{};
}

// ---------------------------------------------------------------------------------------
// Writing.

int LineFile::WritePending() {
  const std::size_t size = end_;
  end_ = 0;
  if (size == 0) return result::kOk;
  const int code = hostfile::Write(handle_, buffer_.get(), size);
  if (code == result::kOk) NoteWritten(size);
  return code;
}

void LineFile::NoteWritten(std::size_t bytes) {
  written_ += bytes;
  if (!writingBack_ || written_ - writtenBack_ < kWritebackStretch) return;
  hostfile::StartWriteback(handle_, writtenBack_, written_ - writtenBack_);
  writtenBack_ = written_;
}

void LineFile::Append(std::string_view text, Use use, void* callSite) {
  while (!text.empty()) {
    if (end_ == writeBuffer_) {
      if (const int code = WritePending(); code != 0) {
        Fail(code, use, callSite);
        return;
      }
    }
    const std::size_t n = std::min(text.size(), writeBuffer_ - end_);
    std::memcpy(buffer_.get() + end_, text.data(), n);
    end_ += n;
    text.remove_prefix(n);
  }
}

[[gnu::noinline]] void LineFile::Write(std::string_view text, Use use) {
  void* callSite = __builtin_return_address(0);
  if (CheckWritable(use, callSite)) Append(text, use, callSite);
}

[[gnu::noinline]] void LineFile::EndLine(Use use) {
  void* callSite = __builtin_return_address(0);
  if (CheckWritable(use, callSite)) Append(kLineEnd, use, callSite);
}

[[gnu::noinline]] void LineFile::WriteLine(std::string_view text, Use use) {
  void* callSite = __builtin_return_address(0);
  if (!CheckWritable(use, callSite)) return;
  text = text.substr(0, kLineCapacity);
  // Most lines fit in what is left of the buffer: one copy and the two line-end bytes.
  if (text.size() + kLineEnd.size() <= writeBuffer_ - end_) {
    char* out = buffer_.get() + end_;
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = kCarriageReturn;
    out[text.size() + 1] = kLineFeed;
    end_ += text.size() + kLineEnd.size();
    return;
  }
  Append(text, use, callSite);
  Append(kLineEnd, use, callSite);
}

}  // namespace qorvel
