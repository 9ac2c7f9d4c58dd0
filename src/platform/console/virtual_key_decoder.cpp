#include "platform/console/virtual_key_decoder.hpp"

#include "platform/console/console.hpp"

namespace qorvel {
namespace {

/// A virtual key and the Console key it stands for.
struct KeyMapping {
  uint16_t virtualKey;
  bool onlyEnhanced;  ///< only the key outside the main block (keypad Enter, not Enter)
  Key key;
};

// Named keys come as two-part keys whatever character the console gives with them.
constexpr KeyMapping kNamedKeys[] = {
    {virtual_keys::kUp, false, {keys::kUp, true}},
    {virtual_keys::kDown, false, {keys::kDown, true}},
    {virtual_keys::kPrior, false, {keys::kPageUp, true}},
    {virtual_keys::kNext, false, {keys::kPageDown, true}},
    {virtual_keys::kHome, false, {keys::kHome, true}},
    {virtual_keys::kEnd, false, {keys::kEnd, true}},
    {virtual_keys::kLeft, false, {keys::kLeft, true}},
    {virtual_keys::kRight, false, {keys::kRight, true}},
    {virtual_keys::kReturn, true, {keys::kKeypadEnter, true}},
    {virtual_keys::kDivide, true, {keys::kKeypadSlash, true}},
};

// Some consoles (wine's behind a terminal) report these keys without their character.
constexpr KeyMapping kCharacterlessKeys[] = {
    {virtual_keys::kEscape, false, {keys::kEsc, false}},
    {virtual_keys::kReturn, false, {keys::kEnter, false}},
    {virtual_keys::kBack, false, {keys::kBackspace, false}},
    {virtual_keys::kTab, false, {9, false}},
};

template <size_t N>
std::optional<Key> Lookup(const KeyMapping (&table)[N], uint16_t virtualKey, bool enhanced) {
  for (const KeyMapping& mapping : table) {
    if (mapping.virtualKey == virtualKey && (enhanced || !mapping.onlyEnhanced)) {
      return mapping.key;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<Key> DecodeVirtualKey(uint16_t virtualKey, uint32_t controlKeyState,
                                    uint8_t character) {
  const bool enhanced = (controlKeyState & kEnhancedKey) != 0;
  if (const auto named = Lookup(kNamedKeys, virtualKey, enhanced)) return named;
  if (character != 0) return Key{character, false};
  return Lookup(kCharacterlessKeys, virtualKey, enhanced);
}

}  // namespace qorvel
