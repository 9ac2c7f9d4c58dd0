#pragma once

namespace qorvel {

/// The picture a console shows for `byte` in code page 866, as a Unicode code point:
/// 32 to 126 ASCII, 128 to 255 the CP866 letters and box drawing, and 1 to 31 and 127 the
/// pictures a Windows console draws for control bytes (so none reaches a terminal as a
/// control character). Byte 0 shows as a blank.
char32_t Cp866Glyph(unsigned char byte);

/// The CP866 byte of a typed character: 32 to 126 for ASCII, 128 to 255 for the letters
/// and signs of the code page. -1 when the character has no place in it.
int Cp866FromCodePoint(char32_t codePoint);

}  // namespace qorvel
