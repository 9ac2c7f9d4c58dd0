#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/console/terminal.hpp"

namespace qorvel {

/// What the bytes at the front of a terminal's input mean.
struct DecodedInput {
  enum class Kind : unsigned char {
    kKey,       ///< `length` bytes make `key`
    kNeedMore,  ///< the bytes so far begin a longer sequence
    kSwallow,   ///< `length` bytes are a complete key that means nothing here
  };
  Kind kind = Kind::kNeedMore;
  Key key;
  size_t length = 0;
};

/// Decodes the first key of `bytes` (raw terminal input: ASCII, UTF-8 and escape
/// sequences) into the console's codes. Named keys come as two-part keys in every common
/// form (xterm, VT220, rxvt, Linux console, application cursor and keypad modes); any
/// other complete escape sequence, and any character without a CP866 byte, is swallowed.
/// `atPause` says no further byte came within the escape delay: a lone ESC is then the
/// Esc key and a cut-off sequence is swallowed, so the answer is never kNeedMore.
/// An empty `bytes` gives kNeedMore.
DecodedInput DecodeKey(std::span<const unsigned char> bytes, bool atPause);

/// The keys of a terminal's input, decoded by when the bytes came: bytes that begin a
/// sequence wait for the rest for `escapeDelay` milliseconds after the last read, and once
/// that has passed with nothing more they stand alone (a lone ESC is the Esc key). Keys
/// are kept in order until taken; no heap is used.
class TypedInput {
 public:
  static constexpr size_t kReadSize = 256;  ///< the most bytes one Add takes
  static constexpr size_t kKeyCapacity = 4096;

  explicit TypedInput(int escapeDelay) : escapeDelay_(escapeDelay) {}

  /// Room for this many bytes of the next read, 0 while the queue cannot take the keys
  /// of a whole read (the rest of a begun sequence is still taken).
  size_t ReadRoom() const;
  /// Where the next read goes, ReadRoom() bytes long.
  unsigned char* ReadBuffer() { return pending_ + pendingLength_; }
  /// Takes `count` bytes read into ReadBuffer() at `now`.
  void Add(size_t count, int64_t now);
  /// Lets bytes that began a sequence stand alone once the escape delay has passed.
  void Settle(int64_t now);
  /// Settles the bytes held whatever the time: no more input will come.
  void SettleNow();

  /// True while bytes wait for the rest of a sequence; `Deadline` says until when.
  bool Waiting() const { return pendingLength_ > 0; }
  int64_t Deadline() const { return lastArrival_ + escapeDelay_; }

  bool HasKey() const { return keyCount_ > 0; }
  /// The oldest key; only when HasKey().
  Key TakeKey();

 private:
  void Decode(bool atPause);
  void Queue(Key key);

  int escapeDelay_;
  unsigned char pending_[2 * kReadSize] = {};  ///< bytes of a sequence not finished yet
  size_t pendingLength_ = 0;
  int64_t lastArrival_ = 0;  ///< when the last bytes were read
  Key keys_[kKeyCapacity];   ///< decoded keys not yet taken, a ring
  size_t firstKey_ = 0;
  size_t keyCount_ = 0;
};

}  // namespace qorvel
