#pragma once

// Names as the Windows file system takes them, in their wide form. Included by
// *_windows.cpp files only.

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/file_names.hpp"

namespace qorvel {

/// `prefix` and then kWorkFileEnding, as a wide text with its terminating NUL; both ASCII.
template <std::size_t kPrefix>
constexpr auto WideWorkFileEnding(const char (&prefix)[kPrefix]) {
  std::array<wchar_t, kPrefix + kWorkFileEnding.size()> wide{};
  std::size_t at = 0;
  for (std::size_t i = 0; i + 1 < kPrefix; ++i) wide[at++] = static_cast<wchar_t>(prefix[i]);
  for (const char c : kWorkFileEnding) wide[at++] = static_cast<wchar_t>(c);
  return wide;
}

enum class WideFileName {
  kPlain,    ///< names a file of its folder
  kRefused,  ///< holds a character Windows refuses in a name: < > : " / \ | ? * or a control
  kDevice,   ///< a device whatever its extension: "CON", "nul.t3d", "COM1"
};

/// What Windows makes of `name`, the last part of a path.
WideFileName ClassifyWideFileName(std::wstring_view name);

}  // namespace qorvel
