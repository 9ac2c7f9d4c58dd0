#pragma once

#include <cstddef>
#include <string_view>

namespace qorvel {

/// The bit that lower-case ASCII letters have and capitals lack.
inline constexpr char kAsciiCaseBit = 0x20;

/// `c` with the ASCII letters a to z made capitals; every other byte as it is.
constexpr char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

/// True when `a` and `b` differ at most in the letter case of ASCII letters.
constexpr bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

}  // namespace qorvel
