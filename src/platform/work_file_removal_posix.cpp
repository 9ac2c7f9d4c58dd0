// Delete texture files on POSIX: the directory read with readdir, and unlink. Only locks
// hold a file here, so a file another program holds is one WorkFileHeldElsewhere finds.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/file.hpp"
#include "platform/file_names.hpp"
#include "platform/host_name.hpp"
#include "platform/work_file_hold.hpp"
#include "platform/work_file_removal.hpp"

namespace qorvel {
namespace {

bool HasWorkFileEnding(std::string_view name) {
  return name.size() >= kWorkFileEnding.size() &&
         name.substr(name.size() - kWorkFileEnding.size()) == kWorkFileEnding;
}

/// A regular file, or a link that leads to one: removing it removes the link.
bool IsRegularFile(const char* name) {
  struct stat info;
  return ::stat(name, &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

TexFileSearch::~TexFileSearch() {
  if (search_ != nullptr) ::closedir(static_cast<DIR*>(search_));
}

bool TexFileSearch::Next(HostName& name) {
  if (!started_) {
    started_ = true;
    search_ = ::opendir(".");
  }
  if (search_ == nullptr) return false;
  while (const dirent* entry = ::readdir(static_cast<DIR*>(search_))) {
    if (!HasWorkFileEnding(entry->d_name) || !IsRegularFile(entry->d_name)) continue;
    name = HostName::FromHostBytes(entry->d_name);
    if (name.usable()) return true;
  }
  return false;
}

TexFileCandidate::~TexFileCandidate() {
  if (handle_.IsOpen()) ::close(static_cast<int>(handle_.value));
}

WorkFileStart TexFileCandidate::Open(const HostName& name, char* buffer, std::size_t capacity,
                                     std::size_t& got) {
  got = 0;
  name_ = name;
  if (hostfile::IsHeldOpen(name)) return WorkFileStart::kHeldHere;
  if (WorkFileHeldElsewhere(name)) return WorkFileStart::kHeldElsewhere;
  // No lock is taken: closing the descriptor then lets go of nothing this program holds.
  const int fd =
      ::open(static_cast<const char*>(name.host()), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd == -1) return WorkFileStart::kUnreadable;
  handle_.value = fd;
  while (got < capacity) {
    const ssize_t count = ::read(fd, buffer + got, capacity - got);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return WorkFileStart::kUnreadable;
    if (count == 0) break;
    got += static_cast<std::size_t>(count);
  }
  identity_ = hostfile::IdentityOf(handle_);
  return WorkFileStart::kRead;
}

// Nothing keeps another program from writing the file or putting another under its name
// after it was read: what the name leads to must still be the file read, unchanged (its
// size and times too), right before it goes.
WorkFileRemoval TexFileCandidate::Remove() {
  if (!handle_.IsOpen()) return WorkFileRemoval::kNotRemoved;
  if (WorkFileHeldElsewhere(name_)) return WorkFileRemoval::kHeldElsewhere;
  if (!identity_.Known() || hostfile::IdentityOf(handle_) != identity_ ||
      hostfile::IdentityOfName(name_) != identity_) {
    return WorkFileRemoval::kNotRemoved;
  }
  const int code = hostfile::Remove(static_cast<const char*>(name_.host()));
  return code == 0 ? WorkFileRemoval::kRemoved : WorkFileRemoval::kNotRemoved;
}

}  // namespace qorvel
