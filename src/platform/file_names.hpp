#pragma once

#include <string_view>

// What this host's file system accepts as a name in the current directory. One pair of
// implementations: file_names_posix.cpp and file_names_windows.cpp.

namespace qorvel {

/// How every work file's name ends: the texture's name, then this.
inline constexpr std::string_view kWorkFileEnding = ".tex";

/// True when `name` names a file of the current directory and nothing else: no directory
/// part, no character the host refuses or reads specially, no device, not "." or "..".
bool IsPlainFileName(std::string_view name);

/// True when the file system takes the two names for one file (on a host that ignores
/// letter case, names that differ only in it).
bool FileNamesCollide(std::string_view a, std::string_view b);

/// True when a file of that name exists as a symbolic link (on Windows a reparse point):
/// creating a work file under it would write wherever the link leads.
bool IsLinkedElsewhere(std::string_view name);

}  // namespace qorvel
