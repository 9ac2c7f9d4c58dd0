// Names on POSIX hosts: the host form is UTF-8.

#include <cstring>
#include <string>
#include <string_view>

#include "platform/cp866.hpp"
#include "platform/host_name.hpp"
#include "platform/utf8.hpp"

namespace qorvel {

// Builds both forms of a name, screen bytes and UTF-8, from whichever one the caller has.
// FromCp866 encodes the shown bytes; FromHostForm and FromArgument go through FromHostBytes, which
// keeps the host bytes unchanged and derives the shown form from them.
HostName HostName::FromCp866(std::string_view shown) {
  HostName name;
  name.shown_ = shown;
  std::string host;
  for (const char c : name.shown_.view()) {
    const auto byte = static_cast<unsigned char>(c);
    utf8::Append(host, byte < 0x80 ? char32_t{byte} : Cp866Glyph(byte));
  }
  std::memcpy(name.host_, host.c_str(), host.size() + 1);
  // A NUL inside the name would end the host form early: "a\0b" would reach the host as "a",
  // another file.
  name.usable_ = !name.shown_.empty() && name.shown_.view().find('\0') == std::string_view::npos;
  return name;
}

HostName HostName::FromHostBytes(const char* bytes) {
  HostName name;
  const std::size_t length = std::strlen(bytes);
  // Too long a name stays empty and unusable, since a cut one could name a different file.
  if (length >= kHostBytes) return name;
  std::memcpy(name.host_, bytes, length + 1);
  // A malformed byte shows as '?', one for each.
  for (std::string_view rest(bytes, length); !rest.empty();) {
    const utf8::Decoded decoded = utf8::Decode(rest);
    const bool valid = decoded.status == utf8::Decoded::Status::kValid;
    const int shown = !valid                     ? -1
                      : decoded.codePoint < 0x80 ? static_cast<int>(decoded.codePoint)
                                                 : Cp866FromCodePoint(decoded.codePoint);
    name.shown_.Append(shown < 0 ? '?' : static_cast<char>(shown));
    rest.remove_prefix(valid ? decoded.length : 1);
  }
  name.usable_ = length > 0;
  return name;
}

HostName HostName::FromHostForm(const void* host) {
  return FromHostBytes(static_cast<const char*>(host));
}

HostName HostName::FromArgument(char** argv, int index, std::size_t skip) {
  return FromHostBytes(argv[index] + skip);
}

}  // namespace qorvel
