#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace qorvel {

/// Characters a Line holds; longer text is cut to this many.
inline constexpr int kLineCapacity = 255;

/// What ends every line the program writes, whatever ended it when read.
inline constexpr std::string_view kLineEnd = "\r\n";

/// Fixed-capacity text of at most kLineCapacity bytes. Lives inline, never on the heap,
/// so the running program allocates nothing for its texts. Bytes compare exactly.
class Line {
 public:
  Line() = default;
  explicit Line(std::string_view text) { Assign(text); }

  Line& operator=(std::string_view text) {
    Assign(text);
    return *this;
  }

  /// Replaces the text; anything beyond kLineCapacity is cut off.
  void Assign(std::string_view text) {
    size_ = 0;
    Append(text);
  }

  /// Appends as much of `text` as still fits.
  void Append(std::string_view text) {
    const size_t room = kLineCapacity - size_;
    const size_t n = text.size() < room ? text.size() : room;
    std::memcpy(text_ + size_, text.data(), n);
    size_ = static_cast<unsigned char>(size_ + n);
  }

  void Append(char c) {
    if (size_ < kLineCapacity) text_[size_++] = c;
  }

  void Clear() { size_ = 0; }

  /// Keeps the first `n` bytes (no effect when the line is shorter).
  void Truncate(size_t n) {
    if (n < size_) size_ = static_cast<unsigned char>(n);
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const char* data() const { return text_; }
  char* data() { return text_; }
  char operator[](size_t i) const { return text_[i]; }
  char& operator[](size_t i) { return text_[i]; }
  std::string_view view() const { return {text_, size_}; }

  /// Sets the length after bytes were stored through data(); `n` must not exceed the capacity.
  void SetSize(size_t n) { size_ = static_cast<unsigned char>(n); }

  friend bool operator==(const Line& a, const Line& b) { return a.view() == b.view(); }
  friend bool operator==(const Line& a, std::string_view b) { return a.view() == b; }

 private:
  char text_[kLineCapacity];
  unsigned char size_ = 0;
};

}  // namespace qorvel
