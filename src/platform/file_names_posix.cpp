#include <sys/stat.h>

#include "platform/file_names.hpp"
#include "platform/host_name.hpp"

namespace qorvel {

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // A slash would lead into another directory; a NUL byte would cut the name short.
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

bool FileNamesCollide(std::string_view a, std::string_view b) { return a == b; }

bool IsLinkedElsewhere(std::string_view name) {
  struct stat status;
  const HostName host = HostName::FromCp866(name);
  return lstat(static_cast<const char*>(host.host()), &status) == 0 && S_ISLNK(status.st_mode);
}

}  // namespace qorvel
