/*
 * Converts between UTF-8 bytes and code points, one character at a time. Decode takes the expected
 * length from the lead byte, then checks and folds in each following byte, stopping at the first
 * that is wrong or absent. Append does the reverse and does not check its code point.
 */
#include "platform/utf8.hpp"

namespace qorvel::utf8 {
namespace {

std::size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  // C0 and C1 could only begin overlong forms, and leads from F5 up would pass U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The second byte's range also rules out overlong forms, surrogates and values above U+10FFFF.
bool IsContinuation(unsigned char lead, std::size_t index, unsigned char byte) {
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (index == 1) {
    // For example, E0 9F would encode a value below U+0800, and ED A0 would begin the surrogate
    // U+D800.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  }
  return byte >= low && byte <= high;
}

}  // namespace

Decoded Decode(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  const std::size_t length = SequenceLength(lead);
  if (length == 0) return {Decoded::Status::kMalformed, 0, 1};
  // The mask keeps the lead's payload bits: E2 82 AC gives 2, then 0x82, then 0x20AC.
  char32_t codePoint = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (i == bytes.size()) return {Decoded::Status::kCut, 0, i};
    const auto byte = static_cast<unsigned char>(bytes[i]);
    // The length excludes the failing byte, which may itself begin the next character.
    if (!IsContinuation(lead, i, byte)) return {Decoded::Status::kMalformed, 0, i};
    codePoint = codePoint << 6 | (byte & 0x3F);
  }
  return {Decoded::Status::kValid, codePoint, length};
}

void Append(std::string& out, char32_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

}  // namespace qorvel::utf8
