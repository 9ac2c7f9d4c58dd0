// POSIX host services: environment, the console's code page, executable path and offset.

#include <link.h>
#include <unistd.h>

#include <string_view>

#include "platform/ascii.hpp"
#include "platform/host.hpp"

extern char** environ;

namespace qorvel {
namespace {

int RememberMainImage(dl_phdr_info* info, size_t, void* data) {
  *static_cast<uintptr_t*>(data) = info->dlpi_addr;
  return 1;  // the first entry is the executable itself
}

}  // namespace

Line FindEnvironmentValue(std::string_view name) {
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    if (EqualIgnoringAsciiCase(text.substr(0, equals), name)) return Line(text.substr(equals + 1));
  }
  return Line();
}

void SelectConsoleCodePage(CommandOutput& output) {
  // The console shows CP866 glyphs whatever the terminal's own character set: there is
  // nothing to switch, and the line says so as the Windows console does.
  output.Present();
  output.Write("Active code page: 866");
  output.EndLine();
}

Line ExecutablePath() {
  char path[kLineCapacity];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0) return Line();
  Line result(std::string_view(path, static_cast<size_t>(length)));
  result.Truncate(kMaxExecutablePath);
  return result;
}

uintptr_t ExecutableOffset(const void* address) {
  uintptr_t base = 0;
  ::dl_iterate_phdr(RememberMainImage, &base);
  return reinterpret_cast<uintptr_t>(address) - base;
}

}  // namespace qorvel
