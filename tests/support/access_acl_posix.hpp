#pragma once

// Extended attributes and ACLs as the POSIX tests set and read them.

#include <sys/xattr.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace qorvel::testing {

/// An ACL in the form the kernel keeps it: the permissions (4 read, 2 write, 1 execute) of
/// the owner, of user 4242, of the group, the mask and other.
inline std::string Acl(uint16_t owner, uint16_t named, uint16_t group, uint16_t mask,
                       uint16_t other) {
  struct Entry {
    uint16_t tag, permissions;
    uint32_t id;
  };
  const uint32_t version = 2;
  const Entry entries[] = {{0x01, owner, ~0u},
                           {0x02, named, 4242},
                           {0x04, group, ~0u},
                           {0x10, mask, ~0u},
                           {0x20, other, ~0u}};
  std::string acl(reinterpret_cast<const char*>(&version), sizeof version);
  acl.append(reinterpret_cast<const char*>(entries), sizeof entries);
  return acl;
}

/// An access ACL: the owner rw-, user 4242 r--, and the group, mask and other permissions
/// given.
inline std::string AccessAcl(uint16_t group, uint16_t mask, uint16_t other) {
  return Acl(6, 4, group, mask, other);
}

/// The value of attribute `name` of `path`, or "(none)".
inline std::string Attribute(const std::string& path, const char* name) {
  char value[1024];
  const ssize_t size = ::getxattr(path.c_str(), name, value, sizeof value);
  return size < 0 ? std::string("(none)") : std::string(value, static_cast<std::size_t>(size));
}

}  // namespace qorvel::testing
