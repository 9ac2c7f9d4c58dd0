// The console-profile store on POSIX hosts: a text file of the program's own,
// $XDG_CONFIG_HOME/qorvel/console-profile (else ~/.config/qorvel/console-profile), one line
// for each value: KEY, a tab, NAME, a tab, VALUE. A number is written in decimal, a text as
// it is. Writing a profile rewrites the file atomically, keeping every line of other keys.

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ascii.hpp"
#include "platform/host_error.hpp"
#include "platform/profile_store.hpp"

namespace qorvel::profile_store {
namespace {

// ---------------------------------------------------------------------------------------
// The lines of the file
// ---------------------------------------------------------------------------------------

constexpr char kSeparator = '\t';

/// `key` as the file holds it. A tab or a line end inside a key would split its line, so
/// control bytes, and the "%" that marks them, are written as %XX.
std::string FileKeyOf(std::string_view key) {
  std::string escaped;
  for (const char c : key) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '%') {
      char code[4];
      std::snprintf(code, sizeof code, "%%%02X", byte);
      escaped += code;
    } else {
      escaped += c;
    }
  }
  return escaped;
}

/// Names and texts a line carries as they are: no tab or line end in them.
bool FitsInAField(std::string_view text) {
  return text.find_first_of(std::string_view("\t\r\n\0", 4)) == std::string_view::npos;
}

std::string LineOf(std::string_view fileKey, const ProfileValue& value) {
  std::string line(fileKey);
  line += kSeparator;
  line += value.name;
  line += kSeparator;
  line += value.kind == ProfileValue::Kind::kNumber ? std::to_string(value.number)
                                                    : std::string(value.text);
  line += '\n';
  return line;
}

/// The file's lines, without their line feeds (the last line may have had none).
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

/// The key a line belongs to: the text before its first tab. A line without a tab belongs
/// to no key.
bool LineHasKey(std::string_view line, std::string_view fileKey) {
  const size_t tab = line.find(kSeparator);
  return tab != std::string_view::npos && EqualIgnoringAsciiCase(line.substr(0, tab), fileKey);
}

/// A decimal number of 32 bits, digits only.
bool IsNumber(std::string_view data) {
  if (data.empty() || data.size() > 10) return false;
  uint64_t number = 0;
  for (const char c : data) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<uint64_t>(c - '0');
  }
  return number <= UINT32_MAX;
}

bool Readable(std::string_view data, ProfileValue::Kind kind) {
  if (kind == ProfileValue::Kind::kNumber) return IsNumber(data);
  return data.find(kSeparator) == std::string_view::npos;
}

/// True when the lines of `fileKey` give every one of `values` in a form that reads as its
/// kind; a line of the key that does not read makes the profile missing.
bool LinesHoldProfile(std::string_view text, std::string_view fileKey,
                      std::span<const ProfileValue> values) {
  std::vector<bool> found(values.size(), false);
  for (std::string_view line : SplitLines(text)) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!LineHasKey(line, fileKey)) continue;
    const std::string_view field = line.substr(line.find(kSeparator) + 1);
    const size_t tab = field.find(kSeparator);
    if (tab == std::string_view::npos) return false;
    const std::string_view name = field.substr(0, tab);
    const std::string_view data = field.substr(tab + 1);
    for (size_t v = 0; v < values.size(); ++v) {
      if (!EqualIgnoringAsciiCase(values[v].name, name)) continue;
      if (!Readable(data, values[v].kind)) return false;
      found[v] = true;
    }
  }
  for (const bool here : found) {
    if (!here) return false;
  }
  return true;
}

/// `existing` without the lines of `fileKey`, every other line kept byte for byte, and
/// then the lines of `values`.
std::string WithProfile(std::string_view existing, std::string_view fileKey,
                        std::span<const ProfileValue> values) {
  std::string text;
  for (const std::string_view line : SplitLines(existing)) {
    const std::string_view content = line.ends_with('\r') ? line.substr(0, line.size() - 1) : line;
    if (LineHasKey(content, fileKey)) continue;
    text += line;
    text += '\n';
  }
  for (const ProfileValue& value : values) text += LineOf(fileKey, value);
  return text;
}

// ---------------------------------------------------------------------------------------
// The store file
// ---------------------------------------------------------------------------------------

std::string failureReason;

/// Records why the store failed, from errno; gives false for the caller to return.
bool FailWithErrno() {
  failureReason = hostfile::HostErrorText(errno);
  return false;
}

bool FailWith(std::string_view reason) {
  failureReason = reason;
  return false;
}

std::string ConfigHome() {
  // A relative XDG_CONFIG_HOME is to be ignored, as is an empty one.
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config";
  const passwd* user = getpwuid(getuid());
  if (user != nullptr && user->pw_dir != nullptr && user->pw_dir[0] != '\0') {
    return std::string(user->pw_dir) + "/.config";
  }
  return {};
}

std::string StoreDirectory() {
  const std::string home = ConfigHome();
  return home.empty() ? home : home + "/qorvel";
}

std::string StorePath(const std::string& directory) { return directory + "/console-profile"; }

enum class ReadOutcome { kRead, kMissing, kFailed };

constexpr int kNotARegularFile = -2;

/// Opens the store for reading: a descriptor, -1 with errno set, or kNotARegularFile.
/// Opening never blocks (a FIFO there would wait for a writer), and only a regular file is
/// taken: anything else at the store's place is a failure.
int OpenStoreForReading(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info;
  if (fstat(fd, &info) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  if (S_ISREG(info.st_mode)) return fd;
  close(fd);
  if (!S_ISDIR(info.st_mode)) return kNotARegularFile;
  errno = EISDIR;
  return -1;
}

ReadOutcome ReadWholeFile(const std::string& path, std::string& text) {
  const int fd = OpenStoreForReading(path);
  if (fd == kNotARegularFile) {
    FailWith("Not a regular file");
    return ReadOutcome::kFailed;
  }
  if (fd < 0) {
    if (errno == ENOENT) return ReadOutcome::kMissing;
    FailWithErrno();
    return ReadOutcome::kFailed;
  }
  text.clear();
  char block[65536];
  ReadOutcome outcome = ReadOutcome::kRead;
  for (;;) {
    const ssize_t n = read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      FailWithErrno();
      outcome = ReadOutcome::kFailed;
    }
    if (n <= 0) break;
    text.append(block, static_cast<size_t>(n));
  }
  close(fd);
  return outcome;
}

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

/// Creates `path` and the directories above it that are missing.
bool MakeDirectories(const std::string& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string prefix = path.substr(0, slash);
    if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return FailWithErrno();
    if (slash == std::string::npos) break;
  }
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return FailWithErrno();
  if (!S_ISDIR(info.st_mode)) {
    errno = ENOTDIR;
    return FailWithErrno();
  }
  return true;
}

/// Where the store's bytes really live: a symlinked store is written through to its target.
std::string ResolvedPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

void SyncDirectory(const std::string& directory) {
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

/// Replaces `path` with `text` in one step: a temporary file beside it, synced, renamed
/// over it. Readers see the old file or the new one, never a part.
bool ReplaceFile(const std::string& path, std::string_view text) {
  const std::string target = ResolvedPath(path);
  const std::string directory = DirectoryOf(target);
  std::string temporary = directory + "/.console-profile.XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return FailWithErrno();
  struct stat old;
  if (stat(target.c_str(), &old) == 0) fchmod(fd, old.st_mode & 07777);
  bool ok = WriteAll(fd, text) && fsync(fd) == 0;
  if (!ok) FailWithErrno();
  if (close(fd) != 0 && ok) ok = FailWithErrno();
  if (ok && rename(temporary.c_str(), target.c_str()) != 0) ok = FailWithErrno();
  if (!ok) {
    unlink(temporary.c_str());
    return false;
  }
  SyncDirectory(directory);
  return true;
}

/// Writes the profile into the store file. Programs starting together take turns through
/// a lock on the store's directory, so neither loses the other's profile.
bool StoreProfile(std::string_view fileKey, std::span<const ProfileValue> values) {
  const std::string directory = StoreDirectory();
  if (directory.empty()) return FailWith("No home directory");
  if (!MakeDirectories(directory)) return false;
  const int lock = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (lock >= 0) flock(lock, LOCK_EX);
  const std::string path = StorePath(directory);
  std::string existing;
  const ReadOutcome read = ReadWholeFile(path, existing);
  // A store that exists but cannot be read is left alone rather than replaced.
  const bool ok =
      read != ReadOutcome::kFailed && ReplaceFile(path, WithProfile(existing, fileKey, values));
  if (lock >= 0) close(lock);
  return ok;
}

}  // namespace

bool HasProfile(std::string_view key, std::span<const ProfileValue> values) {
  const std::string directory = StoreDirectory();
  if (directory.empty()) return FailWith("No home directory");
  std::string text;
  if (ReadWholeFile(StorePath(directory), text) != ReadOutcome::kRead) return false;
  return LinesHoldProfile(text, FileKeyOf(key), values);
}

bool WriteProfile(std::string_view key, std::span<const ProfileValue> values) {
  for (const ProfileValue& value : values) {
    const bool text = value.kind == ProfileValue::Kind::kText;
    if (!FitsInAField(value.name) || (text && !FitsInAField(value.text))) {
      return FailWith("Tab or line break in a value name or text");
    }
  }
  return StoreProfile(FileKeyOf(key), values);
}

std::string FailureReason() { return failureReason; }

}  // namespace qorvel::profile_store
