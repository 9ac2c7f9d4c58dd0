#include "platform/console/key_decoder.hpp"

#include <cstdint>
#include <cstring>

#include "platform/console/console.hpp"
#include "platform/cp866.hpp"
#include "platform/utf8.hpp"

namespace qorvel {
namespace {

using Bytes = std::span<const unsigned char>;
using Kind = DecodedInput::Kind;

constexpr unsigned char kEscByte = 0x1B;
// A sequence still unfinished after this many bytes is noise, not a key.
constexpr size_t kLongestSequence = 32;

DecodedInput KeyOf(uint8_t code, size_t length) { return {Kind::kKey, Key{code, false}, length}; }
DecodedInput TwoPartKeyOf(uint8_t code, size_t length) {
  return {Kind::kKey, Key{code, true}, length};
}
DecodedInput Swallow(size_t length) { return {Kind::kSwallow, Key{}, length}; }
DecodedInput NeedMore() { return {}; }

// A sequence cut off by the pause is dropped whole: it must never turn into keys.
DecodedInput Unfinished(Bytes bytes, bool atPause) {
  if (atPause || bytes.size() >= kLongestSequence) return Swallow(bytes.size());
  return NeedMore();
}

// ---- UTF-8 characters ----

DecodedInput DecodeUtf8(Bytes bytes, bool atPause) {
  const utf8::Decoded decoded =
      utf8::Decode({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  if (decoded.status == utf8::Decoded::Status::kCut) return Unfinished(bytes, atPause);
  if (decoded.status == utf8::Decoded::Status::kMalformed) return Swallow(decoded.length);
  const int byte = Cp866FromCodePoint(decoded.codePoint);
  if (byte < 0) return Swallow(decoded.length);
  return KeyOf(static_cast<uint8_t>(byte), decoded.length);
}

// ---- CSI sequences: ESC [ parameters intermediates final-byte ----

bool IsParameterByte(unsigned char byte) { return byte >= 0x30 && byte <= 0x3F; }
bool IsIntermediateByte(unsigned char byte) { return byte >= 0x20 && byte <= 0x2F; }
bool IsFinalByte(unsigned char byte) { return byte >= 0x40 && byte <= 0x7E; }

// Arrows, Home and End by their final letter, in CSI and SS3 alike; any modifiers allowed.
int CursorKeyCode(unsigned char last) {
  switch (last) {
    case 'A':
    case 'a':  // rxvt with Shift or Ctrl
      return keys::kUp;
    case 'B':
    case 'b':
      return keys::kDown;
    case 'C':
    case 'c':
      return keys::kRight;
    case 'D':
    case 'd':
      return keys::kLeft;
    case 'H':
      return keys::kHome;
    case 'F':
      return keys::kEnd;
    default:
      return -1;
  }
}

// VT220 editing keys: ESC [ n ~ (rxvt ends modified ones with ^ or @).
int EditingKeyCode(int number) {
  switch (number) {
    case 1:
    case 7:
      return keys::kHome;
    case 4:
    case 8:
      return keys::kEnd;
    case 5:
      return keys::kPageUp;
    case 6:
      return keys::kPageDown;
    default:
      return -1;
  }
}

int LeadingNumber(Bytes parameters) {
  int number = 0;
  for (unsigned char byte : parameters) {
    if (byte < '0' || byte > '9') break;
    if (number < 1000) number = number * 10 + (byte - '0');
  }
  return number;
}

DecodedInput CsiKey(Bytes parameters, unsigned char last, size_t length) {
  const bool privateMarker = !parameters.empty() && parameters[0] >= '<';
  if (privateMarker) return Swallow(length);  // mouse reports and other replies
  int code = -1;
  if (last == '~' || last == '^' || last == '@') {
    code = EditingKeyCode(LeadingNumber(parameters));
  } else {
    code = CursorKeyCode(last);
  }
  if (code < 0) return Swallow(length);
  return TwoPartKeyOf(static_cast<uint8_t>(code), length);
}

DecodedInput DecodeCsi(Bytes bytes, bool atPause) {
  if (bytes.size() < 3) return Unfinished(bytes, atPause);
  if (bytes[2] == '[') {  // Linux console F1 to F5: ESC [ [ A to E
    return bytes.size() >= 4 ? Swallow(4) : Unfinished(bytes, atPause);
  }
  if (bytes[2] == 'M') {  // X10 mouse report: three bytes follow
    return bytes.size() >= 6 ? Swallow(6) : Unfinished(bytes, atPause);
  }
  size_t i = 2;
  while (i < bytes.size() && IsParameterByte(bytes[i])) ++i;
  const size_t parametersEnd = i;
  while (i < bytes.size() && IsIntermediateByte(bytes[i])) ++i;
  if (i == bytes.size()) return Unfinished(bytes, atPause);
  if (!IsFinalByte(bytes[i])) return Swallow(i);  // broken off: the odd byte starts anew
  if (i != parametersEnd) return Swallow(i + 1);
  return CsiKey(bytes.subspan(2, parametersEnd - 2), bytes[i], i + 1);
}

// ---- SS3 sequences: ESC O final-byte (application cursor and keypad modes) ----

DecodedInput Ss3Key(unsigned char last, size_t length) {
  if (last == 'M') return TwoPartKeyOf(keys::kKeypadEnter, length);
  if (last == 'o') return TwoPartKeyOf(keys::kKeypadSlash, length);
  if (last >= 'p' && last <= 'y') return KeyOf(static_cast<uint8_t>('0' + (last - 'p')), length);
  switch (last) {
    case 'j':
      return KeyOf('*', length);
    case 'k':
      return KeyOf('+', length);
    case 'l':
      return KeyOf(',', length);
    case 'm':
      return KeyOf('-', length);
    case 'n':
      return KeyOf('.', length);
    case 'X':
      return KeyOf('=', length);
    default:
      break;
  }
  const int code = CursorKeyCode(last);
  if (code < 0) return Swallow(length);
  return TwoPartKeyOf(static_cast<uint8_t>(code), length);
}

DecodedInput DecodeSs3(Bytes bytes, bool atPause) {
  size_t i = 2;
  // Old xterm put modifiers here: ESC O 5 A.
  while (i < bytes.size() && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';')) ++i;
  if (i == bytes.size()) return Unfinished(bytes, atPause);
  if (!IsFinalByte(bytes[i])) return Swallow(i);
  return Ss3Key(bytes[i], i + 1);
}

// ---- Escape ----

DecodedInput DecodeEscape(Bytes bytes, bool atPause);

// ESC ESC: Alt with a named key (rxvt: ESC ESC [ A), else two Esc keys.
DecodedInput DecodeDoubleEscape(Bytes bytes, bool atPause) {
  if (bytes.size() == 2) return atPause ? KeyOf(keys::kEsc, 1) : NeedMore();
  if (bytes[2] != '[' && bytes[2] != 'O') return KeyOf(keys::kEsc, 1);
  const DecodedInput inner = DecodeEscape(bytes.subspan(1), atPause);
  if (inner.kind == Kind::kNeedMore) return inner;
  return Swallow(1 + inner.length);
}

DecodedInput DecodeEscape(Bytes bytes, bool atPause) {
  if (bytes.size() == 1) return atPause ? KeyOf(keys::kEsc, 1) : NeedMore();
  if (bytes[1] == '[') return DecodeCsi(bytes, atPause);
  if (bytes[1] == 'O') return DecodeSs3(bytes, atPause);
  if (bytes[1] == kEscByte) return DecodeDoubleEscape(bytes, atPause);
  if (bytes[1] >= 0x80) {  // Alt with a non-ASCII character
    const DecodedInput inner = DecodeUtf8(bytes.subspan(1), atPause);
    if (inner.kind == Kind::kNeedMore) return inner;
    return Swallow(1 + inner.length);
  }
  return Swallow(2);  // Alt with an ASCII or control key
}

DecodedInput DecodeSingleByte(unsigned char byte) {
  switch (byte) {
    case '\r':
    case '\n':
      return KeyOf(keys::kEnter, 1);
    case 0x08:
    case 0x7F:
      return KeyOf(keys::kBackspace, 1);
    case 0x00:  // Ctrl+Space: a 0 would read as the start of a two-part key
      return Swallow(1);
    default:
      return KeyOf(byte, 1);
  }
}

}  // namespace

DecodedInput DecodeKey(std::span<const unsigned char> bytes, bool atPause) {
  if (bytes.empty()) return NeedMore();
  if (bytes[0] == kEscByte) return DecodeEscape(bytes, atPause);
  if (bytes[0] >= 0x80) return DecodeUtf8(bytes, atPause);
  return DecodeSingleByte(bytes[0]);
}

// ---- TypedInput ----

size_t TypedInput::ReadRoom() const {
  const size_t bufferRoom = sizeof(pending_) - pendingLength_;
  const size_t room = bufferRoom < kReadSize ? bufferRoom : kReadSize;
  if (keyCount_ + kReadSize <= kKeyCapacity) return room;
  return pendingLength_ > 0 ? room : 0;
}

void TypedInput::Add(size_t count, int64_t now) {
  pendingLength_ += count;
  lastArrival_ = now;
  Decode(false);
}

void TypedInput::Settle(int64_t now) {
  if (Waiting() && now >= Deadline()) Decode(true);
}

void TypedInput::SettleNow() { Decode(true); }

Key TypedInput::TakeKey() {
  const Key key = keys_[firstKey_];
  firstKey_ = (firstKey_ + 1) % kKeyCapacity;
  --keyCount_;
  return key;
}

void TypedInput::Decode(bool atPause) {
  size_t start = 0;
  while (start < pendingLength_) {
    const DecodedInput decoded = DecodeKey({pending_ + start, pendingLength_ - start}, atPause);
    if (decoded.kind == DecodedInput::Kind::kNeedMore) break;
    if (decoded.kind == DecodedInput::Kind::kKey) Queue(decoded.key);
    start += decoded.length;
  }
  std::memmove(pending_, pending_ + start, pendingLength_ - start);
  pendingLength_ -= start;
}

// Reads stop while the queue has no room for a whole read's keys; what finds no room when
// the rest of a sequence is read past that is dropped.
void TypedInput::Queue(Key key) {
  if (keyCount_ == kKeyCapacity) return;
  keys_[(firstKey_ + keyCount_) % kKeyCapacity] = key;
  ++keyCount_;
}

}  // namespace qorvel
