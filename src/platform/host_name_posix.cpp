// Names on POSIX hosts: the host form is UTF-8.

#include <cstring>

#include "platform/cp866.hpp"
#include "platform/host_name.hpp"

namespace qorvel {
namespace {

/// Appends the UTF-8 form of `codePoint` (below U+10000) at `out`; the bytes written.
std::size_t EncodeUtf8(char32_t codePoint, char* out) {
  if (codePoint < 0x80) {
    out[0] = static_cast<char>(codePoint);
    return 1;
  }
  if (codePoint < 0x800) {
    out[0] = static_cast<char>(0xC0 | (codePoint >> 6));
    out[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | (codePoint >> 12));
  out[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
  return 3;
}

/// Decodes one UTF-8 character at `from` (before `to`); `codePoint` is -1 for a malformed
/// sequence, which counts as one byte. Returns the bytes taken.
std::size_t DecodeUtf8(const unsigned char* from, const unsigned char* to, long& codePoint) {
  const unsigned char lead = *from;
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || static_cast<std::size_t>(to - from) < length) {
    codePoint = -1;
    return 1;
  }
  long value = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((from[i] & 0xC0) != 0x80) {
      codePoint = -1;
      return 1;
    }
    value = value << 6 | (from[i] & 0x3F);
  }
  codePoint = value;
  return length;
}

}  // namespace

HostName HostName::FromCp866(std::string_view shown) {
  HostName name;
  name.shown_ = shown;
  std::size_t size = 0;
  for (const char c : name.shown_.view()) {
    const auto byte = static_cast<unsigned char>(c);
    size += EncodeUtf8(byte < 0x80 ? char32_t{byte} : Cp866Glyph(byte), name.host_ + size);
  }
  name.host_[size] = '\0';
  name.usable_ = !name.shown_.empty() && name.shown_.view().find('\0') == std::string_view::npos;
  return name;
}

HostName HostName::FromHostBytes(const char* bytes) {
  HostName name;
  const std::size_t length = std::strlen(bytes);
  if (length >= kHostBytes) return name;
  std::memcpy(name.host_, bytes, length + 1);
  const auto* from = reinterpret_cast<const unsigned char*>(bytes);
  const auto* to = from + length;
  while (from < to) {
    long codePoint = 0;
    from += DecodeUtf8(from, to, codePoint);
    const int shown = codePoint < 0      ? -1
                      : codePoint < 0x80 ? static_cast<int>(codePoint)
                                         : Cp866FromCodePoint(codePoint);
    name.shown_.Append(shown < 0 ? '?' : static_cast<char>(shown));
  }
  name.usable_ = length > 0;
  return name;
}

HostName HostName::FromArgument(char** argv, int index, std::size_t skip) {
  return FromHostBytes(argv[index] + skip);
}

}  // namespace qorvel
