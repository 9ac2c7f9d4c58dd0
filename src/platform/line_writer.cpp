// LineFile's writing: text gathered in its buffer and written out a buffer at a time.

#include <algorithm>
#include <cstring>

#include "platform/line_ends.hpp"
#include "platform/line_file.hpp"

namespace qorvel {

using line_ends::kCarriageReturn;
using line_ends::kLineFeed;

void LineFile::StartWriting() {
  state_ = State::kWriting;
  // While writing, end_ counts the bytes gathered in writeBytes_ but not yet written out.
  begin_ = end_ = consumed_ = 0;
  ForgetLineEnds();
  sizeAtOpen_ = 0;
  replacement_.StopWriteback();
}

// Emptied before the write, so a failed write drops its bytes and a later call does not send them
// again. PassTo calls this first because it then reads into the same buffer.
int LineFile::WritePending() {
  const std::size_t size = end_;
  end_ = 0;
  if (size == 0) return result::kOk;
  const int code = hostfile::Write(handle_, writeBytes_, size);
  if (code == result::kOk) NoteWritten(size);
  return code;
}

void LineFile::Append(std::string_view text, Use use, void* callSite) {
  while (!text.empty()) {
    // A full buffer goes out only when more text follows: with 4 bytes free, a 10-byte text copies
    // 4, writes the buffer, then copies 6.
    if (end_ == writeBuffer_) {
      if (const int code = WritePending(); code != 0) {
        Fail(code, use, callSite);
        return;
      }
    }
    const std::size_t n = std::min(text.size(), writeBuffer_ - end_);
    std::memcpy(writeBytes_ + end_, text.data(), n);
    end_ += n;
    text.remove_prefix(n);
  }
}

[[gnu::noinline]] void LineFile::Write(std::string_view text, Use use) {
  // Taken in a function kept out of line, so it is the address of Write's caller.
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
  // Only this path cuts text to kLineCapacity; Write passes any length on.
  text = text.substr(0, kLineCapacity);
  // Most lines fit in what is left of the buffer: one copy and the two line-end bytes.
  if (text.size() + kLineEnd.size() <= writeBuffer_ - end_) {
    char* out = writeBytes_ + end_;
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = kCarriageReturn;
    out[text.size() + 1] = kLineFeed;
    end_ += text.size() + kLineEnd.size();
    return;
  }
  Append(text, use, callSite);
  Append(kLineEnd, use, callSite);
}

// PassTo also reports here, with 0 bytes once its source is at its end.
void LineFile::NoteWritten(std::size_t bytes) { replacement_.NoteWritten(handle_, bytes); }

}  // namespace qorvel
