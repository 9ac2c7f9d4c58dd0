#pragma once

#include <string_view>

#include "platform/host_name.hpp"
#include "platform/line.hpp"

// What Split asks of the host about the work files it is about to write: whether a name can
// be made, whether two names lead to one file, and advisory holds that keep the Split of
// another program in the same folder off the work files this one wrote; Save and Delete of
// another program keep off them too. The holds stay out of the way of this program's own
// opens and of a text editor reading the files. A hold is
// on the file, not the name: a file put in its place is not held. One pair of
// implementations: work_file_hold_posix.cpp and work_file_hold_windows.cpp.

namespace qorvel {

/// The work files a session writes at most: one for each texture slot of the brush's
/// texture table, whose size is taken from here.
inline constexpr int kMaxWorkFiles = 8;

/// The holds this program can have at once: one for each work file, twice over while a
/// Split's files take the place of the last one's; the program allocates nothing while it
/// runs.
inline constexpr int kMaxWorkFileHolds = 2 * kMaxWorkFiles;

/// Whether two names lead to one file.
enum class FileSameness { kSameFile, kDifferentFiles, kNotBothThere };

/// Compares the files at `a` and `b` by their identity on the host (device and inode,
/// volume and file index), so links and other spellings of a name count as the same file.
FileSameness CompareFiles(std::string_view a, std::string_view b);

/// True when a work file of the plain name `name` can be written in the current directory,
/// new or over an existing file. Otherwise false, and `reason` holds the host's words for
/// what stands in the way (a directory of that name, a name too long, a folder that takes
/// no new file), without a final full stop.
bool CanCreateWorkFile(std::string_view name, Line& reason);

/// True when another program holds the file at `name` (its own holds and the files its
/// LineFiles have open): this program's holds and open files do not count.
bool WorkFileHeldElsewhere(std::string_view name);
bool WorkFileHeldElsewhere(const HostName& name);

/// True when another program has the file at `name` open in a way that keeps it from being
/// deleted or replaced (on Windows, an open that does not share deletion); this program's
/// own opens do not count. Never on POSIX, where an open file is replaced all the same.
bool WorkFileOpenElsewhere(std::string_view name);

/// Deletes the work file at `name` where one stands; a failure ends the program with the
/// run-time error report, as a failed strict file operation does.
void RemoveWorkFile(std::string_view name);

/// Holds the existing regular file at `name` until ReleaseWorkFileHolds; true when held,
/// or when there is nothing of that name to hold. False when another program holds it.
/// Holding a file already held here keeps that hold.
bool HoldWorkFile(std::string_view name);

/// Marks every hold as one of an earlier Split: ReleaseEarlierWorkFileHolds lets go of those
/// that HoldWorkFile has not taken up again since.
void MarkWorkFileHoldsEarlier();
void ReleaseEarlierWorkFileHolds();

/// Lets go of every hold this program has.
void ReleaseWorkFileHolds();

}  // namespace qorvel
