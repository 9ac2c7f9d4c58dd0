#pragma once

#include <cstddef>
#include <string_view>

#include "platform/line.hpp"

namespace qorvel {

/// A file name as the user sees it and as the host takes it. The screen shows CP866 bytes;
/// the host's file functions take UTF-8 (POSIX) or UTF-16 (Windows), so a name typed with
/// Cyrillic letters names the file that a file manager shows under those letters. Made in
/// one place (one pair of implementations: host_name_posix.cpp, host_name_windows.cpp).
/// The host form has room for every character of a Line in its longest encoding.
class HostName {
 public:
  HostName() = default;

  /// A name held as CP866 bytes: typed, or made from a texture name. Bytes below 128 stay
  /// themselves in the host form.
  static HostName FromCp866(std::string_view shown);
  /// A name that comes in the host's own byte form: UTF-8 on POSIX, the ANSI code page on
  /// Windows. The shown form has "?" for each character CP866 lacks.
  static HostName FromHostBytes(const char* bytes);
  /// A name as the host's file functions give it, in the form host() holds: NUL-terminated
  /// UTF-8 bytes on POSIX, UTF-16 units on Windows (a name a directory listing gives). Not
  /// usable when it is longer than a Line holds.
  static HostName FromHostForm(const void* host);
  /// Argument `index` of the command line `argv`. The host form comes first: on Windows
  /// it is taken from the wide command line, which keeps characters the ANSI code page
  /// lacks. `skip` leaves out the argument's first characters, ASCII ones such as the
  /// "--output=" before an option's value.
  static HostName FromArgument(char** argv, int index, std::size_t skip = 0);

  /// The CP866 bytes the screen shows.
  const Line& shown() const { return shown_; }
  /// The NUL-terminated host form: UTF-8 bytes on POSIX, UTF-16 code units on Windows.
  const void* host() const { return host_; }
  /// False when the name cannot reach the host: it is empty, holds a NUL byte or did not
  /// convert.
  bool usable() const { return usable_; }

 private:
  static constexpr std::size_t kHostBytes = 3 * kLineCapacity + 4;

  Line shown_;
  alignas(wchar_t) char host_[kHostBytes] = {};
  bool usable_ = false;
};

}  // namespace qorvel
