// LineFile's reading: blocks read through its buffer, their line ends found a word at a time,
// lines handed out in place or gathered where they straddle two blocks.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/byte_masks.hpp"
#include "platform/line_block.hpp"
#include "platform/line_ends.hpp"
#include "platform/line_file.hpp"

namespace qorvel {

using line_block::Cut;
using line_block::kNoLine;
using line_block::kReadBlock;
using line_block::kWord;
using line_ends::ExactTextCheck;
using line_ends::FindLineStop;
using line_ends::FirstWordBytes;
using line_ends::IsLineEnd;
using line_ends::kCarriageReturn;
using line_ends::kEndOfText;
using line_ends::kLineFeed;

namespace {

/// True when `text` holds nothing but spaces and tabs.
bool IsBlank(std::string_view text) {
  return text.find_first_not_of(" \t") == std::string_view::npos;
}

/// True when the bytes of `part`, which starts `offset` bytes into its line, that lie past
/// the line's first kLineCapacity are blank.
bool BlankPastCapacity(std::string_view part, std::size_t offset) {
  const std::size_t kept = offset >= kLineCapacity ? 0 : kLineCapacity - offset;
  return part.size() <= kept || IsBlank(part.substr(kept));
}

}  // namespace

void LineFile::StartReading() {
  state_ = State::kReading;
  // The file's start is a line's; a block made later is made so.
  if (buffer_) std::memset(buffer_.get() - kLeadBytes, kLineFeed, kLeadBytes);
  begin_ = end_ = consumed_ = 0;
  ForgetLineEnds();
  endOfFile_ = false;
  endOfText_ = 0;
  skipLineFeed_ = false;
  sizeAtOpen_ = hostfile::Size(handle_);
}

bool LineFile::FillBuffer(Use use, void* callSite) {
  if (!ReadBlock(use, callSite)) return false;
  MarkLineEnds();
  return true;
}

bool LineFile::ReadBlock(Use use, void* callSite) {
  if (!buffer_) MakeBlock();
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
  endWords_ = line_ends::Mark(buffer_.get(), endOfText_, endMap_);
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
  const std::string_view first(buffer_.get() + start, end_ - start);
  carry_ = first;
  carryCutBlank_ = BlankPastCapacity(first, 0);
  std::size_t length = first.size();
  while (FillBuffer(use, callSite)) {
    const std::size_t stop = NextStop();
    const std::string_view part(buffer_.get(), stop);
    carry_.Append(part);
    carryCutBlank_ = carryCutBlank_ && BlankPastCapacity(part, length);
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

// A cut view into the block is followed there by the rest of its line, up to a line end or
// the Ctrl-Z that ends the text.
bool LineFile::CutLineIsBlank(std::string_view line) const {
  if (!IsBlank(line)) return false;
  if (line.data() == carry_.data()) return carryCutBlank_;
  const char* rest = line.data() + line.size();
  const char* textEnd = buffer_.get() + endOfText_;
  return IsBlank({rest, static_cast<std::size_t>(std::find_if(rest, textEnd, IsLineEnd) - rest)});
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
  while (ReadBlock(use, callSite) && endOfText_ == end_) {
    const char* buffer = buffer_.get();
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

// The block goes through the target's write buffer, emptied first: a read file uses no
// block of its own, and a whole write buffer at a time is what writes fastest.
[[gnu::noinline]] bool LineFile::PassTo(LineFile& target, Use use) {
  void* callSite = __builtin_return_address(0);
  if (!CheckReadable(use, callSite) || !target.CheckWritable(use, callSite)) return false;
  // A failure to write is the target's, so that its reason names the file written.
  if (const int code = target.WritePending(); code != 0) {
    target.Fail(code, use, callSite);
    return false;
  }
  std::size_t copied = 0;
  char* block = target.writeBytes_;
  if (const int code = hostfile::Read(handle_, block, target.writeBuffer_, copied); code != 0) {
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

}  // namespace qorvel
