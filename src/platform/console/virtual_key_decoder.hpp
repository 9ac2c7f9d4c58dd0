#pragma once

#include <cstdint>
#include <optional>

#include "platform/console/terminal.hpp"

namespace qorvel {

/// The console's virtual-key codes this program maps; the values are the host's own.
namespace virtual_keys {
inline constexpr uint16_t kBack = 0x08;
inline constexpr uint16_t kTab = 0x09;
inline constexpr uint16_t kReturn = 0x0D;
inline constexpr uint16_t kEscape = 0x1B;
inline constexpr uint16_t kPrior = 0x21;  ///< Page Up
inline constexpr uint16_t kNext = 0x22;   ///< Page Down
inline constexpr uint16_t kEnd = 0x23;
inline constexpr uint16_t kHome = 0x24;
inline constexpr uint16_t kLeft = 0x25;
inline constexpr uint16_t kUp = 0x26;
inline constexpr uint16_t kRight = 0x27;
inline constexpr uint16_t kDown = 0x28;
inline constexpr uint16_t kDivide = 0x6F;  ///< "/" on the numeric keypad
}  // namespace virtual_keys

/// The control-key state flag of keys outside the main block (keypad Enter and "/").
inline constexpr uint32_t kEnhancedKey = 0x0100;

/// Maps a key press as the console reports it (virtual-key code, control-key state and the
/// character in the console's code page, 0 when it has none) to the Console's key. Nothing
/// for keys that mean nothing to the program: modifiers alone, function keys.
std::optional<Key> DecodeVirtualKey(uint16_t virtualKey, uint32_t controlKeyState,
                                    uint8_t character);

}  // namespace qorvel
