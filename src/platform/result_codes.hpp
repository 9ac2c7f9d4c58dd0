#pragma once

namespace qorvel {

/// Result codes a file operation reports (other values are the host's own error numbers).
namespace result {
inline constexpr int kOk = 0;
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kAccessDenied = 5;
inline constexpr int kDiskWriteError = 101;
inline constexpr int kFileNotOpen = 103;
inline constexpr int kNotOpenForInput = 104;
inline constexpr int kNotOpenForOutput = 105;
inline constexpr int kInvalidName = 123;

/// What `code` means ("File not found"), for a failure no host call gave words for; any other
/// code is the host's own error number, told in the host's words.
const char* Meaning(int code);
}  // namespace result

}  // namespace qorvel
