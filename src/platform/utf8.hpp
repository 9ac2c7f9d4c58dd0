#pragma once

// UTF-8, strictly: the one codec of names, keys and printed text. Overlong forms, surrogates
// and values beyond U+10FFFF are malformed, as are stray continuation bytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace qorvel::utf8 {

struct Decoded {
  enum class Status {
    kValid,      ///< `codePoint` took `length` bytes
    kMalformed,  ///< the first `length` bytes can begin no character
    kCut,        ///< the `length` bytes there are a character's valid beginning
  };
  Status status = Status::kMalformed;
  char32_t codePoint = 0;
  std::size_t length = 1;
};

/// The character at the front of `bytes` (not empty).
Decoded Decode(std::string_view bytes);

/// Appends `codePoint` (at most U+10FFFF, not a surrogate) as UTF-8.
void Append(std::string& out, char32_t codePoint);

}  // namespace qorvel::utf8
