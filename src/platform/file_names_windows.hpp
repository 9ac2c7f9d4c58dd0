#pragma once

// Names as the Windows file system takes them, in their wide form. Included by
// *_windows.cpp files only.

#include <string_view>

namespace qorvel {

enum class WideFileName {
  kPlain,    ///< names a file of its folder
  kRefused,  ///< holds a character Windows refuses in a name: < > : " / \ | ? * or a control
  kDevice,   ///< a device whatever its extension: "CON", "nul.t3d", "COM1"
};

/// What Windows makes of `name`, the last part of a path.
WideFileName ClassifyWideFileName(std::wstring_view name);

}  // namespace qorvel
