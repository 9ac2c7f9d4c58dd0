#include "platform/console/virtual_key_decoder.hpp"

#include <gtest/gtest.h>

#include "platform/console/console.hpp"

namespace qorvel {
namespace {

namespace vk = virtual_keys;

constexpr uint32_t kLeftCtrl = 0x0008;
constexpr uint32_t kShift = 0x0010;
constexpr uint32_t kNumLock = 0x0020;
constexpr uint16_t kShiftKey = 0x10;
constexpr uint16_t kF1 = 0x70;
constexpr uint16_t kLetterA = 0x41;

struct KeyCase {
  const char* what;
  uint16_t virtualKey;
  uint32_t controlKeyState;
  uint8_t character;
  bool decoded;  ///< false: the key means nothing to the program
  uint8_t code;
  bool twoPart;
};

const KeyCase kCases[] = {
    // Named keys are two-part keys, from the main block and from the keypad, whatever
    // modifiers and characters come with them.
    {"Up", vk::kUp, kEnhancedKey, 0, true, keys::kUp, true},
    {"keypad Up", vk::kUp, 0, 0, true, keys::kUp, true},
    {"Ctrl+Up", vk::kUp, kEnhancedKey | kLeftCtrl, 0, true, keys::kUp, true},
    {"Down with a character", vk::kDown, kEnhancedKey, 0xE0, true, keys::kDown, true},
    {"Page Up", vk::kPrior, kEnhancedKey, 0, true, keys::kPageUp, true},
    {"Page Down", vk::kNext, kEnhancedKey, 0, true, keys::kPageDown, true},
    {"Home", vk::kHome, kEnhancedKey, 0, true, keys::kHome, true},
    {"End", vk::kEnd, 0, 0, true, keys::kEnd, true},
    {"Left", vk::kLeft, kEnhancedKey | kShift, 0, true, keys::kLeft, true},
    {"Right", vk::kRight, kEnhancedKey | kNumLock, 0, true, keys::kRight, true},
    // Enter and "/" are two-part keys only on the keypad.
    {"keypad Enter", vk::kReturn, kEnhancedKey, '\r', true, keys::kKeypadEnter, true},
    {"Enter", vk::kReturn, 0, '\r', true, keys::kEnter, false},
    {"keypad /", vk::kDivide, kEnhancedKey | kNumLock, '/', true, keys::kKeypadSlash, true},
    // Characters in the console's code page, as they come.
    {"a", kLetterA, 0, 'a', true, 'a', false},
    {"Shift+A", kLetterA, kShift, 'A', true, 'A', false},
    {"Cyrillic a (CP866 0xA0)", 0x46, 0, 0xA0, true, 0xA0, false},
    {"Esc", vk::kEscape, 0, 27, true, keys::kEsc, false},
    {"Backspace", vk::kBack, 0, 8, true, keys::kBackspace, false},
    // Keys some consoles report without their character.
    {"Esc without a character", vk::kEscape, 0, 0, true, keys::kEsc, false},
    {"Enter without a character", vk::kReturn, 0, 0, true, keys::kEnter, false},
    {"Backspace without a character", vk::kBack, 0, 0, true, keys::kBackspace, false},
    {"Tab without a character", vk::kTab, 0, 0, true, 9, false},
    // Keys without meaning here.
    {"Shift alone", kShiftKey, kShift, 0, false, 0, false},
    {"F1", kF1, 0, 0, false, 0, false},
    {"a letter key without a character", kLetterA, kLeftCtrl, 0, false, 0, false},
};

TEST(DecodeVirtualKey, MapsEachKeyToTheConsolesCodes) {
  for (const KeyCase& c : kCases) {
    SCOPED_TRACE(c.what);
    const auto key = DecodeVirtualKey(c.virtualKey, c.controlKeyState, c.character);
    ASSERT_EQ(key.has_value(), c.decoded);
    if (!key) continue;
    EXPECT_EQ(key->code, c.code);
    EXPECT_EQ(key->twoPart, c.twoPart);
  }
}

}  // namespace
}  // namespace qorvel
