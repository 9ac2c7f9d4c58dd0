// The console-profile store on POSIX hosts: one file in registry export format,
// $XDG_CONFIG_HOME/qorvel/console.reg (else ~/.config/qorvel/console.reg). The open key's
// values are gathered in memory and written out by CloseKey, which rewrites the file
// atomically and keeps every other section and every line it does not understand.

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
#include <optional>
#include <string>
#include <vector>

#include "platform/ascii.hpp"
#include "platform/host_error.hpp"
#include "platform/profile_store.hpp"

namespace qorvel::profile_store {
namespace {

constexpr std::string_view kFileHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kRoot = "HKEY_CURRENT_USER\\";

// ---------------------------------------------------------------------------------------
// The open key
// ---------------------------------------------------------------------------------------

enum class OpenMode { kNone, kReading, kWriting };

/// One value set since CreateKey, already in its file form.
struct PendingValue {
  std::string name;  ///< value name as given, for the case-blind match against the file
  std::string line;  ///< the whole value line, without its line end
};

/// The key between an open and CloseKey; one at a time, as the interface says.
struct OpenKey {
  OpenMode mode = OpenMode::kNone;   ///< how the key was opened
  std::string section;               ///< the section name in the file, root included
  std::vector<PendingValue> values;  ///< values to store, in the order they were set
};

OpenKey openKey;

// ---------------------------------------------------------------------------------------
// Text helpers
// ---------------------------------------------------------------------------------------

/// The section name of `key`. A line end inside a key name would split its section
/// header, so control bytes are written as %XX.
std::string SectionNameOf(std::string_view key) {
  std::string name(kRoot);
  for (const char c : key) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
      name += escaped;
    } else {
      name += c;
    }
  }
  return name;
}

/// A name or string datum between double quotes, with " and \ escaped as the export does.
std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

/// Texts a quoted value cannot carry: they would end the line or the datum early.
bool FitsOnOneLine(std::string_view text) {
  return text.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos;
}

std::string_view WithoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

std::string_view WithoutTrailingBlanks(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return line;
}

bool IsBlank(std::string_view line) { return WithoutTrailingBlanks(WithoutLineEnd(line)).empty(); }

bool StartsSection(std::string_view line) { return !line.empty() && line.front() == '['; }

/// The name inside a section header "[name]", or nothing for any other line.
std::optional<std::string_view> SectionHeaderName(std::string_view line) {
  const std::string_view text = WithoutTrailingBlanks(WithoutLineEnd(line));
  if (text.size() < 2 || text.front() != '[' || text.back() != ']') return std::nullopt;
  return text.substr(1, text.size() - 2);
}

/// A value line "\"name\"=data": its unescaped name and where the data begins.
struct ValueLine {
  std::string name;
  std::string_view data;
};

std::optional<ValueLine> ParseValueLine(std::string_view line) {
  if (line.empty() || line.front() != '"') return std::nullopt;
  ValueLine value;
  size_t i = 1;
  for (; i < line.size() && line[i] != '"'; ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) ++i;
    value.name += line[i];
  }
  if (i >= line.size()) return std::nullopt;
  size_t equals = i + 1;
  while (equals < line.size() && (line[equals] == ' ' || line[equals] == '\t')) ++equals;
  if (equals >= line.size() || line[equals] != '=') return std::nullopt;
  value.data = WithoutLineEnd(line.substr(equals + 1));
  return value;
}

/// Binary data is exported as hex bytes that go on across lines ending in a backslash.
bool ContinuesOnNextLine(std::string_view data) {
  return data.substr(0, 3) == "hex" && WithoutTrailingBlanks(data).ends_with('\\');
}

bool LineContinues(std::string_view line) {
  return WithoutTrailingBlanks(WithoutLineEnd(line)).ends_with('\\');
}

/// The file's lines, each with its own line end (the last may have none).
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const size_t length = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return lines;
}

/// The line end new lines get: the file's own, LF for a new file.
std::string_view LineEndOf(const std::vector<std::string_view>& lines) {
  for (const std::string_view line : lines) {
    if (line.ends_with("\r\n")) return "\r\n";
    if (line.ends_with('\n')) return "\n";
  }
  return "\n";
}

// ---------------------------------------------------------------------------------------
// Merging the open key into the file's text
// ---------------------------------------------------------------------------------------

/// Finds the open key's values in its sections and replaces them in place; keeps every
/// other line as it is; remembers where the first of its sections ends.
class StoreMerge {
 public:
  explicit StoreMerge(std::string_view existing)
      : lines_(SplitLines(existing)), lineEnd_(LineEndOf(lines_)) {
    written_.assign(openKey.values.size(), false);
  }

  std::string Run() {
    for (size_t i = 0; i < lines_.size(); ++i) i = TakeLine(i);
    AddUnwrittenValues();
    return Joined();
  }

 private:
  /// Handles line `i`; returns the index of the last line it used.
  size_t TakeLine(size_t i) {
    const std::string_view line = lines_[i];
    if (StartsSection(line)) EnterSection(line);
    if (inKeySection_) {
      if (const auto value = ParseValueLine(line)) {
        if (const auto pending = PendingIndex(value->name)) return ReplaceValue(i, *pending);
      }
    }
    Emit(std::string(line));
    return i;
  }

  void EnterSection(std::string_view line) {
    const auto name = SectionHeaderName(line);
    inKeySection_ = name && EqualIgnoringAsciiCase(*name, openKey.section);
    inFirstKeySection_ = inKeySection_ && !sectionFound_;
    sectionFound_ = sectionFound_ || inKeySection_;
  }

  std::optional<size_t> PendingIndex(std::string_view name) const {
    for (size_t v = 0; v < openKey.values.size(); ++v) {
      if (EqualIgnoringAsciiCase(openKey.values[v].name, name)) return v;
    }
    return std::nullopt;
  }

  /// Puts the new value where the old one stood, dropping the old one's continuation lines.
  size_t ReplaceValue(size_t i, size_t pending) {
    size_t last = i;
    if (ContinuesOnNextLine(ParseValueLine(lines_[i])->data)) {
      while (last + 1 < lines_.size() && LineContinues(lines_[last])) ++last;
    }
    Emit(NewLine(openKey.values[pending].line));
    written_[pending] = true;
    return last;
  }

  std::string NewLine(std::string_view text) const {
    std::string line(text);
    line += lineEnd_;
    return line;
  }

  void Emit(std::string line) {
    const bool blank = IsBlank(line);
    output_.push_back(std::move(line));
    if (inFirstKeySection_ && !blank) sectionEnd_ = output_.size();
  }

  /// Values not yet in the file go to the end of the key's first section, or into a new
  /// section at the end of the file.
  void AddUnwrittenValues() {
    std::vector<std::string> added;
    if (!sectionFound_) {
      if (output_.empty()) {
        added.push_back(NewLine(kFileHeader));
        added.push_back(NewLine(""));
      } else if (!IsBlank(output_.back())) {
        added.push_back(NewLine(""));
      }
      added.push_back(NewLine('[' + openKey.section + ']'));
      sectionEnd_ = output_.size();
    }
    for (size_t v = 0; v < openKey.values.size(); ++v) {
      if (!written_[v]) added.push_back(NewLine(openKey.values[v].line));
    }
    output_.insert(output_.begin() + static_cast<std::ptrdiff_t>(sectionEnd_), added.begin(),
                   added.end());
  }

  /// The lines as one text. The file's last line may lack its end; once another line
  /// follows it, it gets one.
  std::string Joined() const {
    std::string text;
    for (size_t i = 0; i < output_.size(); ++i) {
      text += output_[i];
      if (i + 1 < output_.size() && !output_[i].ends_with('\n')) text += lineEnd_;
    }
    return text;
  }

  std::vector<std::string_view> lines_;
  std::string_view lineEnd_;
  std::vector<std::string> output_;
  std::vector<bool> written_;
  bool inKeySection_ = false;
  bool inFirstKeySection_ = false;
  bool sectionFound_ = false;
  size_t sectionEnd_ = 0;
};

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

std::string StorePath(const std::string& directory) { return directory + "/console.reg"; }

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
  std::string temporary = directory + "/.console.reg.XXXXXX";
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

/// Merges the open key into the store file. Programs starting together take turns through
/// a lock on the store's directory, so neither loses the other's key.
bool StoreOpenKey() {
  const std::string directory = StoreDirectory();
  if (directory.empty()) return FailWith("No home directory");
  if (!MakeDirectories(directory)) return false;
  const int lock = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (lock >= 0) flock(lock, LOCK_EX);
  const std::string path = StorePath(directory);
  std::string existing;
  const ReadOutcome read = ReadWholeFile(path, existing);
  // A store that exists but cannot be read is left alone rather than replaced.
  const bool ok = read != ReadOutcome::kFailed && ReplaceFile(path, StoreMerge(existing).Run());
  if (lock >= 0) close(lock);
  return ok;
}

bool StoreHoldsSection(const std::string& section) {
  const std::string directory = StoreDirectory();
  std::string text;
  if (directory.empty() || ReadWholeFile(StorePath(directory), text) != ReadOutcome::kRead) {
    return false;
  }
  for (const std::string_view line : SplitLines(text)) {
    const auto name = SectionHeaderName(line);
    if (name && EqualIgnoringAsciiCase(*name, section)) return true;
  }
  return false;
}

/// Records a value of the key being written; setting a name again replaces its value.
bool AddValue(std::string_view name, std::string line) {
  if (openKey.mode != OpenMode::kWriting) return FailWith("No key is open for writing");
  for (PendingValue& value : openKey.values) {
    if (EqualIgnoringAsciiCase(value.name, name)) {
      value.line = std::move(line);
      return true;
    }
  }
  openKey.values.push_back({std::string(name), std::move(line)});
  return true;
}

}  // namespace

bool OpenKeyForReading(std::string_view key) {
  openKey = {};
  const std::string section = SectionNameOf(key);
  if (!StoreHoldsSection(section)) return false;
  openKey.mode = OpenMode::kReading;
  openKey.section = section;
  return true;
}

bool CreateKey(std::string_view key) {
  openKey = {};
  if (StoreDirectory().empty()) return FailWith("No home directory");
  openKey.mode = OpenMode::kWriting;
  openKey.section = SectionNameOf(key);
  return true;
}

bool SetDword(std::string_view name, uint32_t value) {
  if (!FitsOnOneLine(name)) return FailWith("Line break in a value name");
  char data[16];
  std::snprintf(data, sizeof data, "dword:%08x", static_cast<unsigned>(value));
  return AddValue(name, Quoted(name) + '=' + data);
}

bool SetString(std::string_view name, std::string_view value) {
  if (!FitsOnOneLine(name) || !FitsOnOneLine(value)) {
    return FailWith("Line break in a value name or string");
  }
  return AddValue(name, Quoted(name) + '=' + Quoted(value));
}

bool CloseKey() {
  const OpenMode mode = openKey.mode;
  const bool stored = mode == OpenMode::kWriting ? StoreOpenKey() : mode == OpenMode::kReading;
  if (mode == OpenMode::kNone) FailWith("No key is open");
  openKey = {};
  return stored;
}

std::string FailureReason() { return failureReason; }

}  // namespace qorvel::profile_store
