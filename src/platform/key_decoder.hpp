#pragma once

#include <cstddef>
#include <span>

#include "platform/terminal.hpp"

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

}  // namespace qorvel
