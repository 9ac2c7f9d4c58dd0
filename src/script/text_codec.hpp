#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 and `\xNN` pieces shared by the printed names and the error lines.

namespace qorvel::script {

/// Appends `codePoint` (at most U+10FFFF, not a surrogate) as UTF-8.
void AppendUtf8(std::string& out, char32_t codePoint);

/// The code point of the UTF-8 sequence at the front of `text` (not empty, its first byte
/// 0x80 or above) and its `length`; -1 for a sequence that is cut, overlong, a surrogate or
/// beyond U+10FFFF.
long DecodeUtf8(std::string_view text, std::size_t& length);

/// Appends `\xNN`, NN the byte in two lower-case hex digits.
void AppendHexEscape(std::string& out, unsigned char byte);

}  // namespace qorvel::script
