#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qorvel {

/// The per-user store of console profiles: the registry under HKEY_CURRENT_USER on
/// Windows, a file in registry export format elsewhere. Key names compare without regard
/// to case. One key is open at a time.
namespace profile_store {

/// Opens `key` (for example "console\C:_tools_x.exe") for reading. False when it is
/// missing or cannot be read. A key that exists without values counts as present.
bool OpenKeyForReading(std::string_view key);
/// Creates `key` (or opens it when present) to set values in. False on failure.
bool CreateKey(std::string_view key);
/// Sets a 32-bit value of the key that CreateKey opened.
bool SetDword(std::string_view name, uint32_t value);
/// Sets a string value of the key that CreateKey opened.
bool SetString(std::string_view name, std::string_view value);
/// Closes the open key; values set since CreateKey are stored by now at the latest.
bool CloseKey();
/// The host's text for why the last call that gave false failed, such as "Is a
/// directory", without a final full stop.
std::string FailureReason();

}  // namespace profile_store
}  // namespace qorvel
