#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qorvel {

/// The per-user store of console profiles: the console window's settings for one
/// executable, found by a key made from its path. Keys compare without regard to case.
/// One pair of implementations: profile_store_posix.cpp and profile_store_windows.cpp.
namespace profile_store {

/// One value of a profile: a 32-bit number, or a text.
struct ProfileValue {
  enum class Kind { kNumber, kText };

  std::string_view name;
  Kind kind;
  uint32_t number;        ///< the value of a kNumber
  std::string_view text;  ///< the value of a kText
};

constexpr ProfileValue NumberValue(std::string_view name, uint32_t number) {
  return {name, ProfileValue::Kind::kNumber, number, {}};
}
constexpr ProfileValue TextValue(std::string_view name, std::string_view text) {
  return {name, ProfileValue::Kind::kText, 0, text};
}

/// True when a profile is stored under `key` (for example "console\C:_tools_x.exe"), what
/// it holds left as it is. Where the console itself reads the profile (Windows), a key
/// that exists counts, with or without values; where the program keeps the profile in a
/// file of its own, each of `values` (their names and kinds) must be there under `key`,
/// readable, and a profile with a value missing or unreadable counts as missing.
bool HasProfile(std::string_view key, std::span<const ProfileValue> values);

/// Stores `values`, in their order, as the profile under `key`; other keys' profiles stay.
/// False when it could not be stored.
bool WriteProfile(std::string_view key, std::span<const ProfileValue> values);

/// The host's text for why the last call that gave false failed, such as "Is a
/// directory", without a final full stop.
std::string FailureReason();

}  // namespace profile_store
}  // namespace qorvel
