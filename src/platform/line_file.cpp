// LineFile: line rules, block buffering and result handling over the host primitives.

#include "platform/line_file.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/runtime_error.hpp"

namespace qorvel {
namespace {

constexpr std::size_t kBufferSize = 256 * 1024;
constexpr char kCarriageReturn = 13;
constexpr char kLineFeed = 10;
constexpr char kEndOfText = 26;  // Ctrl-Z: nothing after it is read
constexpr std::string_view kLineEnd = "\r\n";

/// The first CR or LF in [from, to), or `to`: one pass over the bytes, sixteen at a time
/// where the processor allows, since this scan is most of the cost of reading a line.
const char* FindLineEnd(const char* from, const char* to) {
#if defined(__SSE2__)
  const __m128i carriageReturns = _mm_set1_epi8(kCarriageReturn);
  const __m128i lineFeeds = _mm_set1_epi8(kLineFeed);
  const auto lineEndsIn = [&](const char* at) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return _mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, carriageReturns), _mm_cmpeq_epi8(bytes, lineFeeds)));
  };
  // Thirty-two bytes a step: most lines end within one or two steps, and every step that
  // ends the scan is a branch the processor may not foresee.
  for (; to - from >= 32; from += 32) {
    const unsigned mask = static_cast<unsigned>(lineEndsIn(from)) |
                          static_cast<unsigned>(lineEndsIn(from + 16)) << 16;
    if (mask != 0) return from + __builtin_ctz(mask);
  }
  for (; to - from >= 16; from += 16) {
    if (const int mask = lineEndsIn(from); mask != 0) return from + __builtin_ctz(mask);
  }
#endif
  for (; from < to; ++from) {
    if (*from == kCarriageReturn || *from == kLineFeed) return from;
  }
  return to;
}

/// Copies `n` bytes, at most a line's worth. The compiler expands a memcpy of such a short,
/// varying length into a string move that is slow to start; these fixed-size moves are not.
void CopyShort(char* to, const char* from, std::size_t n) {
#if defined(__SSE2__)
  if (n >= 16) {
    for (std::size_t i = 0; i + 16 < n; i += 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
    }
    // The last sixteen bytes, overlapping what was copied already.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n - 16),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + n - 16)));
    return;
  }
#endif
  for (; n >= 8; n -= 8, to += 8, from += 8) std::memcpy(to, from, 8);
  for (; n > 0; --n) *to++ = *from++;
}

/// Appends as much of [from, from + n) to `line` as it has room for.
void AppendToLine(Line& line, const char* from, std::size_t n) {
  const std::size_t size = line.size();
  n = std::min(n, static_cast<std::size_t>(kLineCapacity) - size);
  CopyShort(line.data() + size, from, n);
  line.SetSize(size + n);
}

}  // namespace

LineFile::LineFile()
    : buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize)),
      replacement_(std::make_unique<hostfile::Replacement>()) {}

LineFile::~LineFile() { CloseQuietly(); }

// ---------------------------------------------------------------------------------------
// Results.

void LineFile::Fail(int code, Use use, void* callSite) {
  std::snprintf(failureReason_, sizeof failureReason_, "%s", hostfile::FailureReason());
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
  CloseQuietly();
  hostName_ = name;
  name_ = name.shown();
}

/// Closes an open file; false, with the failure reported, when that or the bound name fails.
bool LineFile::PrepareOpen(Use use, void* callSite) {
  if (IsOpen()) {
    if (const int code = Release(); code != 0) {
      Fail(code, use, callSite);
      return false;
    }
  }
  return CheckName(use, callSite);
}

/// False, with 123 reported, when the bound name cannot reach the host (a NUL byte in it).
bool LineFile::CheckName(Use use, void* callSite) {
  if (hostName_.usable()) return true;
  hostfile::SetFailureReason("Invalid file name");
  Fail(result::kInvalidName, use, callSite);
  return false;
}

void LineFile::StartReading() {
  state_ = State::kReading;
  begin_ = end_ = consumed_ = 0;
  endOfFile_ = false;
  endOfText_ = 0;
  sizeAtOpen_ = hostfile::Size(handle_);
}

void LineFile::StartWriting() {
  state_ = State::kWriting;
  begin_ = end_ = consumed_ = 0;
  sizeAtOpen_ = 0;
}

[[gnu::noinline]] void LineFile::OpenForReading(Use use) {
  void* callSite = __builtin_return_address(0);
  if (!PrepareOpen(use, callSite)) return;
  if (const int code = hostfile::OpenForReading(hostName_, handle_); code != 0) {
    Fail(code, use, callSite);
    return;
  }
  StartReading();
}

[[gnu::noinline]] void LineFile::OpenForWriting(Use use) {
  void* callSite = __builtin_return_address(0);
  if (!PrepareOpen(use, callSite)) return;
  if (const int code = hostfile::OpenForWriting(hostName_, handle_); code != 0) {
    Fail(code, use, callSite);
    return;
  }
  StartWriting();
}

[[gnu::noinline]] void LineFile::OpenForReplacing(Use use, HardLinks links) {
  void* callSite = __builtin_return_address(0);
  // An earlier replacement that was never committed goes first; so does the old file of
  // an earlier commit.
  if (replacing_) DiscardReplacement();
  hostfile::CloseReplaced(*replacement_);
  if (!CheckName(use, callSite)) return;
  // Text still pending for the bound file reaches it before anything else happens.
  if (state_ == State::kWriting) {
    if (const int code = WritePending(); code != 0) {
      Fail(code, use, callSite);
      return;
    }
  }
  // The file as it is stays open, and untouched, until the new one is under way.
  hostfile::Handle fresh;
  if (const int code = hostfile::BeginReplacement(hostName_, handle_, *replacement_, fresh,
                                                  links == HardLinks::kWriteInPlace);
      code != 0) {
    Fail(code, use, callSite);
    return;
  }
  if (replacement_->inPlace) {
    // Replacing a file with several names would part it from the others.
    if (!PrepareOpen(use, callSite)) return;
    if (const int code = hostfile::OpenForWriting(hostName_, handle_); code != 0) {
      Fail(code, use, callSite);
      return;
    }
    StartWriting();
    return;
  }
  if (IsOpen()) replacement_->replaced = handle_;
  handle_ = fresh;
  replacing_ = true;
  StartWriting();
}

[[gnu::noinline]] void LineFile::CommitReplacement(Use use, Durability durability) {
  void* callSite = __builtin_return_address(0);
  if (!CheckWritable(use, callSite)) return;
  int code = WritePending();
  if (code == 0 && replacing_) {
    code = hostfile::CommitReplacement(handle_, *replacement_, durability == Durability::kSynced);
  }
  if (code != 0) {
    Fail(code, use, callSite);
    return;
  }
  replacing_ = false;
}

void LineFile::ReleaseReplacedFile() { hostfile::CloseReplaced(*replacement_); }

/// Writes out what is pending, releases the file and removes an uncommitted temporary
/// file. The LineFile is closed afterwards whatever happened; returns the first failure.
int LineFile::Release() {
  hostfile::CloseReplaced(*replacement_);
  if (!IsOpen()) return result::kOk;
  if (replacing_) {
    DiscardReplacement();
    return result::kOk;
  }
  int code = state_ == State::kWriting ? WritePending() : result::kOk;
  const int closeCode = hostfile::Close(handle_);
  if (code == result::kOk) code = closeCode;
  state_ = State::kClosed;
  return code;
}

/// Closes the file of an uncommitted replacement and deletes it.
void LineFile::DiscardReplacement() {
  hostfile::DropReplacement(handle_, *replacement_);
  replacing_ = false;
  end_ = 0;
  state_ = State::kClosed;
}

void LineFile::CloseQuietly() { Release(); }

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

/// Refills the buffer from the file once it is used up; false at the end of the file or
/// when reading failed (reported).
bool LineFile::FillBuffer(Use use, void* callSite) {
  consumed_ += end_;
  begin_ = end_ = endOfText_ = 0;
  if (endOfFile_) return false;
  std::size_t got = 0;
  if (const int code = hostfile::Read(handle_, buffer_.get(), kBufferSize, got); code != 0) {
    endOfFile_ = true;
    Fail(code, use, callSite);
    return false;
  }
  end_ = got;
  endOfFile_ = got == 0;
  const void* endOfText = std::memchr(buffer_.get(), kEndOfText, got);
  endOfText_ = endOfText == nullptr ? got : static_cast<const char*>(endOfText) - buffer_.get();
  return got > 0;
}

/// Offset of the first CR, LF or Ctrl-Z at or after begin_, or end_ when the buffer holds
/// none. The Ctrl-Z was found once, when the buffer was filled; reading never passes it.
std::size_t LineFile::FindLineStop() {
  const char* buffer = buffer_.get();
  return FindLineEnd(buffer + begin_, buffer + endOfText_) - buffer;
}

[[gnu::noinline]] void LineFile::ReadLine(Line& line, Use use) {
  void* callSite = __builtin_return_address(0);
  if (CheckReadable(use, callSite)) {
    TakeLine(line, use, callSite);
  } else {
    line.Clear();
  }
}

/// Reads the next line of a file open for reading into `line`.
void LineFile::TakeLine(Line& line, Use use, void* callSite) {
  line.Clear();
  // The line's bytes, across as many buffers as it spans; Line keeps the first 255.
  for (;;) {
    if (begin_ == end_ && !FillBuffer(use, callSite)) return;
    const std::size_t stop = FindLineStop();
    AppendToLine(line, buffer_.get() + begin_, stop - begin_);
    begin_ = stop;
    if (stop < end_) break;
  }
  // Its line ending: LF, CR or CR LF. A Ctrl-Z stays unread, so every later read stops there.
  const char ending = buffer_[begin_];
  if (ending == kEndOfText) return;
  ++begin_;
  if (ending != kCarriageReturn) return;
  if (begin_ == end_ && !FillBuffer(use, callSite)) return;
  if (buffer_[begin_] == kLineFeed) ++begin_;
}

/// Offset just behind the CR LF of the line at `from` when that line reads and writes back
/// unchanged: it ends with CR LF inside the buffer, before any Ctrl-Z, and is at most
/// kLineCapacity bytes. `from` itself for any other line, and when no byte is left.
std::size_t LineFile::PlainLineEnd(std::size_t from) const {
  if (from >= endOfText_) return from;
  const char* buffer = buffer_.get();
  // A line end further on than kLineCapacity bytes makes the line a cut one: no need to look
  // beyond that.
  const std::size_t limit = std::min(endOfText_, from + kLineCapacity + 1);
  const std::size_t stop = FindLineEnd(buffer + from, buffer + limit) - buffer;
  if (stop == limit || stop + 1 >= end_) return from;
  if (buffer[stop] != kCarriageReturn || buffer[stop + 1] != kLineFeed) return from;
  return stop + 2;
}

/// Offset just behind the last of the complete lines from begin_ on that read and write back
/// unchanged (see PlainLineEnd). `lastLine` gets the offset where the last of them starts
/// (begin_ when there is none).
std::size_t LineFile::FindPlainLines(std::size_t& lastLine) {
  std::size_t next = begin_;
  lastLine = begin_;
  for (std::size_t end = PlainLineEnd(next); end != next; end = PlainLineEnd(next)) {
    lastLine = next;
    next = end;
  }
  return next;
}

std::string_view LineFile::PlainLineAhead(std::size_t ahead) const {
  if (state_ != State::kReading) return {};
  if (ahead >= endOfText_ - begin_) return {};
  const std::size_t from = begin_ + ahead;
  const std::size_t end = PlainLineEnd(from);
  return std::string_view(buffer_.get() + from, end - from);
}

void LineFile::SkipPlainLines(std::size_t bytes) {
  // Never past the text in the buffer, whatever the caller asks.
  if (state_ == State::kReading) begin_ += std::min(bytes, endOfText_ - begin_);
}

[[gnu::noinline]] void LineFile::CopyLinesTo(LineFile& target, Line& last, Use use) {
  void* callSite = __builtin_return_address(0);
  if (!CheckReadable(use, callSite) || !target.CheckWritable(use, callSite)) return;
  if (begin_ == end_) FillBuffer(use, callSite);  // at the end it stays empty
  std::size_t lastLine = 0;
  const std::size_t plainEnd = FindPlainLines(lastLine);
  if (plainEnd == begin_) {
    // A line that reading changes (cut, or ended otherwise than by CR LF), or one that runs
    // on into the next buffer: taken alone, as ReadLine and WriteLine would.
    TakeLine(last, use, callSite);
    target.Append(last.view(), use, callSite);
    target.Append(kLineEnd, use, callSite);
    return;
  }
  target.AppendBlock(std::string_view(buffer_.get() + begin_, plainEnd - begin_), use, callSite);
  last.Assign(std::string_view(buffer_.get() + lastLine, plainEnd - 2 - lastLine));
  begin_ = plainEnd;
}

[[gnu::noinline]] bool LineFile::AtEnd(Use use) {
  void* callSite = __builtin_return_address(0);
  if (!CheckReadable(use, callSite)) return true;
  if (begin_ == end_ && !FillBuffer(use, callSite)) return true;
  return buffer_[begin_] == kEndOfText;
}

std::size_t LineFile::BytesRead() const {
  return state_ == State::kReading ? consumed_ + begin_ : 0;
}

// ---------------------------------------------------------------------------------------
// Writing.

/// Sends the buffered text to the file; the buffer is empty afterwards either way.
int LineFile::WritePending() {
  const std::size_t size = end_;
  end_ = 0;
  return size == 0 ? result::kOk : hostfile::Write(handle_, buffer_.get(), size);
}

void LineFile::Append(std::string_view text, Use use, void* callSite) {
  while (!text.empty()) {
    if (end_ == kBufferSize) {
      if (const int code = WritePending(); code != 0) {
        Fail(code, use, callSite);
        return;
      }
    }
    const std::size_t n = std::min(text.size(), kBufferSize - end_);
    std::memcpy(buffer_.get() + end_, text.data(), n);
    end_ += n;
    text.remove_prefix(n);
  }
}

/// Appends a large block without copying it through the buffer when it would fill it: what
/// is pending is written out, then the block straight from where it is.
void LineFile::AppendBlock(std::string_view block, Use use, void* callSite) {
  if (block.size() < kBufferSize - end_) {
    Append(block, use, callSite);
    return;
  }
  int code = WritePending();
  if (code == 0) code = hostfile::Write(handle_, block.data(), block.size());
  if (code != 0) Fail(code, use, callSite);
}

[[gnu::noinline]] void LineFile::Write(std::string_view text, Use use) {
  void* callSite = __builtin_return_address(0);
  if (CheckWritable(use, callSite)) Append(text, use, callSite);
}

[[gnu::noinline]] void LineFile::EndLine(Use use) {
  void* callSite = __builtin_return_address(0);
  if (CheckWritable(use, callSite)) Append(kLineEnd, use, callSite);
}

[[gnu::noinline]] void LineFile::WriteLine(const Line& text, Use use) {
  void* callSite = __builtin_return_address(0);
  if (!CheckWritable(use, callSite)) return;
  // Most lines fit in what is left of the buffer: one copy and the two line-end bytes.
  if (text.size() + kLineEnd.size() <= kBufferSize - end_) {
    char* out = buffer_.get() + end_;
    CopyShort(out, text.data(), text.size());
    out[text.size()] = kCarriageReturn;
    out[text.size() + 1] = kLineFeed;
    end_ += text.size() + kLineEnd.size();
    return;
  }
  Append(text.view(), use, callSite);
  Append(kLineEnd, use, callSite);
}

}  // namespace qorvel
