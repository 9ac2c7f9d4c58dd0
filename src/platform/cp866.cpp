#include "platform/cp866.hpp"

namespace qorvel {
namespace {

// Pictures of the bytes 0 to 31 on a Windows console.
constexpr char32_t kControlPictures[32] = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
};

constexpr char32_t kDeletePicture = U'\u2302';

// Bytes 0xB0 to 0xDF: shades, box drawing and blocks.
constexpr char32_t kBoxDrawing[48] = {
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
};

// Bytes 0xF0 to 0xFF: the Ukrainian and Belarusian letters and a few signs.
constexpr char32_t kTail[16] = {
    U'\u0401', U'\u0451', U'\u0404', U'\u0454', U'\u0407', U'\u0457', U'\u040E', U'\u045E',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u2116', U'\u00A4', U'\u25A0', U'\u00A0',
};

char32_t UpperHalfGlyph(unsigned char byte) {
  if (byte < 0xB0) return U'\u0410' + (byte - 0x80);  // А to Я, а to п
  if (byte < 0xE0) return kBoxDrawing[byte - 0xB0];
  if (byte < 0xF0) return U'\u0440' + (byte - 0xE0);  // р to я
  return kTail[byte - 0xF0];
}

}  // namespace

char32_t Cp866Glyph(unsigned char byte) {
  if (byte < 32) return kControlPictures[byte];
  if (byte < 127) return byte;
  if (byte == 127) return kDeletePicture;
  return UpperHalfGlyph(byte);
}

int Cp866FromCodePoint(char32_t codePoint) {
  if (codePoint >= 32 && codePoint < 127) return static_cast<int>(codePoint);
  if (codePoint < 0x80) return -1;
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    if (UpperHalfGlyph(static_cast<unsigned char>(byte)) == codePoint) return byte;
  }
  return -1;
}

}  // namespace qorvel
