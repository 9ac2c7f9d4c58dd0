// POSIX host services: environment, executable path and offset, and the built-in command
// interpreter that stands in for the Windows one.

#include <link.h>
#include <unistd.h>

#include <string_view>

#include "platform/ascii.hpp"
#include "platform/host.hpp"

extern char** environ;

namespace qorvel {
namespace {

// ---------------------------------------------------------------------------------------
// Built-in command interpreter: carries out the program's command string.

void SelectCodePage(CommandOutput& output) {
  // The console always shows CP866 glyphs here; report it as the Windows command does.
  output.Write("Active code page: 866");
  output.EndLine();
}

// ---------------------------------------------------------------------------------------
// The executable's image.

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

void RunCommandInterpreter(CommandOutput& output, const Line& path, std::string_view arguments) {
  (void)path;  // no "comspec" on this host: the built-in interpreter always runs
  output.Present();
  if (arguments == kSelectCodePageCommand) SelectCodePage(output);
}

Line ExecutablePath() {
  char path[kLineCapacity];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0) return Line();
  Line result(std::string_view(path, static_cast<size_t>(length)));
  result.Truncate(254);
  return result;
}

uintptr_t ExecutableOffset(const void* address) {
  uintptr_t base = 0;
  ::dl_iterate_phdr(RememberMainImage, &base);
  return reinterpret_cast<uintptr_t>(address) - base;
}

}  // namespace qorvel
