// POSIX host services: environment, executable path and offset, and the built-in command
// interpreter that stands in for the Windows one.

#include <dirent.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

#include "platform/ascii.hpp"
#include "platform/file.hpp"
#include "platform/file_names.hpp"
#include "platform/host.hpp"
#include "platform/host_name.hpp"
#include "platform/work_file_hold.hpp"

extern char** environ;

namespace qorvel {
namespace {

// ---------------------------------------------------------------------------------------
// Built-in command interpreter: carries out the program's two command strings.

void SelectCodePage(CommandOutput& output) {
  // The console always shows CP866 glyphs here; report it as the Windows command does.
  output.Write("Active code page: 866");
  output.EndLine();
}

bool IsWorkFileName(std::string_view name) {
  return name.size() >= kWorkFileEnding.size() &&
         name.substr(name.size() - kWorkFileEnding.size()) == kWorkFileEnding;
}

bool IsRegularFile(const char* name) {
  struct stat info;
  return ::stat(name, &info) == 0 && S_ISREG(info.st_mode);
}

void ReportFileInUse(CommandOutput& output, const char* name) {
  output.Write(name);
  output.EndLine();
  output.Write("The process cannot access the file because it is being used by another process.");
  output.EndLine();
}

/// Deletes every regular file of the current directory whose name ends in ".tex",
/// except those this program holds open and those another program holds; other failures go
/// unreported, as with "/q" and output sent to "nul".
void DeleteWorkFiles(CommandOutput& output) {
  DIR* directory = ::opendir(".");
  if (directory == nullptr) return;
  while (const dirent* entry = ::readdir(directory)) {
    const char* name = entry->d_name;
    if (!IsWorkFileName(name) || !IsRegularFile(name)) continue;
    if (hostfile::IsHeldOpen(name) || WorkFileHeldElsewhere(HostName::FromHostBytes(name))) {
      ReportFileInUse(output, name);
      continue;
    }
    hostfile::Remove(name);
  }
  ::closedir(directory);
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
  if (arguments == kSelectCodePageCommand) {
    SelectCodePage(output);
  } else if (arguments == kDeleteWorkFilesCommand) {
    DeleteWorkFiles(output);
  }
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
