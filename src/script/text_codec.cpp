/*
 * Wraps the platform's UTF-8 routines, folding each kind of invalid sequence into -1, and writes
 * byte escapes.
 */
#include "script/text_codec.hpp"

#include "platform/utf8.hpp"

namespace qorvel::script {

void AppendUtf8(std::string& out, char32_t codePoint) { utf8::Append(out, codePoint); }

long DecodeUtf8(std::string_view text, std::size_t& length) {
  const utf8::Decoded decoded = utf8::Decode(text);
  length = decoded.length;
  if (decoded.status != utf8::Decoded::Status::kValid) return -1;
  return static_cast<long>(decoded.codePoint);
}

void AppendHexEscape(std::string& out, unsigned char byte) {
  constexpr char kHexDigits[] = "0123456789abcdef";
  out += "\\x";
  // The high half comes first: 0xE1 gives 14 and 1, so "\xe1".
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0x0F];
}

}  // namespace qorvel::script
