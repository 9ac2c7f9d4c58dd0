#pragma once

// Small reference models of the line, polygon-list and regrouping rules, written apart
// from the product code so that the fuzz targets and the tests can hold it to them. They
// must never share the product's code. Plain strings and vectors: speed and allocation do
// not matter here.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qorvel::fuzz {

inline constexpr std::size_t kCapacity = 255;
inline constexpr int kTableSlots = 8;
inline constexpr int kBufferSlots = 1005;

/// The lines a reader gets from `bytes` until it is at the end: each line is the bytes up
/// to the next CR, LF or Ctrl-Z, cut to 255; its ending (CR LF, LF or a lone CR) is
/// skipped; a Ctrl-Z ends the text. Left out of coverage: the fuzzers feed it long filler,
/// and its branches are not what they explore.
[[clang::no_sanitize("coverage")]] inline std::vector<std::string> ReferenceLines(
    std::string_view bytes) {
  std::vector<std::string> lines;
  std::string current;
  bool inLine = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == 26) break;
    if (c == '\r' || c == '\n') {
      lines.push_back(current);
      current.clear();
      inLine = false;
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      continue;
    }
    if (current.size() < kCapacity) current += c;
    inLine = true;
  }
  if (inLine) lines.push_back(current);
  return lines;
}

/// Of `lines`, those whose byte at `column` is `first` or `second`.
inline std::vector<std::string> ReferenceLinesWithByteAt(const std::vector<std::string>& lines,
                                                         std::size_t column, char first,
                                                         char second) {
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    if (line.size() > column && (line[column] == first || line[column] == second)) {
      found.push_back(line);
    }
  }
  return found;
}

enum class RefClass { kHeader, kBody, kEnd, kListEnd, kOther };

/// The class of a line from its first six characters, a to z read as capitals.
inline RefClass ReferenceClass(std::string_view line) {
  if (line.size() < 6) return RefClass::kOther;
  std::string key(line.substr(0, 6));
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  if (key == "   BEG") return RefClass::kHeader;
  if (key == "      ") return RefClass::kBody;
  if (key == "   END") return RefClass::kEnd;
  if (key == "END PO") return RefClass::kListEnd;
  return RefClass::kOther;
}

/// The texture name of a header: what follows "TEXTURE" (any case, first occurrence) and
/// one separator, up to the next space; without the word, from the eighth character on.
inline std::string ReferenceTextureName(std::string_view line) {
  std::size_t start = 7;
  for (std::size_t i = 0; i + 7 <= line.size(); ++i) {
    bool match = true;
    for (std::size_t k = 0; k < 7 && match; ++k) {
      char c = line[i + k];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      match = c == "TEXTURE"[k];
    }
    if (match) {
      start = i + 8;
      break;
    }
  }
  if (start >= line.size()) return "";
  const std::string_view rest = line.substr(start);
  return std::string(rest.substr(0, rest.find(' ')));
}

/// The texture table a listing of `lines` builds: distinct header names in order of first
/// appearance; once eight are listed, every further new name replaces the eighth. An empty
/// name matches an empty slot, so it is listed only into a full table.
inline std::vector<std::string> ReferenceListing(const std::vector<std::string>& lines) {
  std::vector<std::string> slots(kTableSlots);
  int count = 0;
  for (const std::string& line : lines) {
    if (ReferenceClass(line) != RefClass::kHeader) continue;
    const std::string name = ReferenceTextureName(line);
    bool known = false;
    for (const std::string& slot : slots) known = known || slot == name;
    if (known) continue;
    if (count < kTableSlots) ++count;
    slots[count - 1] = name;
  }
  slots.resize(count);
  return slots;
}

/// What splitting leaves behind: the slot of the last polygon and the polygon buffer. Each
/// split starts with both empty, so nothing of an earlier run reaches its work files.
struct SplitCarry {
  int polygonSlot = 0;
  std::vector<std::string> buffer;
};

/// The work-file contents (CR LF after every line) a split of `lines` writes for the table
/// `names` (slots 1 to names.size(), the eight slots padded with empty names).
inline std::vector<std::string> ReferenceSplit(const std::vector<std::string>& lines,
                                               std::vector<std::string> names, SplitCarry& carry) {
  const int count = static_cast<int>(names.size());
  names.resize(kTableSlots);
  std::vector<std::string> files(count);
  carry = {};
  for (const std::string& line : lines) {
    const RefClass kind = ReferenceClass(line);
    if (kind == RefClass::kListEnd) break;
    if (kind == RefClass::kHeader) {
      const std::string name = ReferenceTextureName(line);
      for (int slot = 1; slot <= kTableSlots; ++slot) {
        if (names[slot - 1] == name) carry.polygonSlot = slot;
      }
      carry.buffer.assign(1, line);
    } else if (kind == RefClass::kBody || kind == RefClass::kEnd) {
      if (static_cast<int>(carry.buffer.size()) < kBufferSlots) {
        carry.buffer.push_back(line);
      } else {
        carry.buffer.back() = line;
      }
      if (kind == RefClass::kEnd && carry.polygonSlot >= 1 && carry.polygonSlot <= count) {
        for (const std::string& held : carry.buffer) files[carry.polygonSlot - 1] += held + "\r\n";
      }
    }
  }
  return files;
}

/// A line of the text and the bytes it takes there: the line uncut and its ending.
struct ReferenceSizedLine {
  std::string text;  ///< as ReferenceLines gives it
  std::size_t size = 0;
};

/// ReferenceLines with each line's size in `bytes`; a line cut short by a Ctrl-Z takes the
/// bytes up to it.
inline std::vector<ReferenceSizedLine> ReferenceSizedLines(std::string_view bytes) {
  std::vector<ReferenceSizedLine> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < bytes.size() && bytes[i] != 26) {
    const char c = bytes[i++];
    if (c != '\r' && c != '\n') continue;
    if (c == '\r' && i < bytes.size() && bytes[i] == '\n') ++i;
    lines.push_back({{}, i - start});
    start = i;
  }
  if (i > start) lines.push_back({{}, i - start});
  const std::vector<std::string> texts = ReferenceLines(bytes);
  for (std::size_t k = 0; k < lines.size(); ++k) lines[k].text = texts[k];
  return lines;
}

/// Every texture a script lists: the distinct non-empty header names of `lines`, in order of
/// first appearance, behind the end-of-list line too.
inline std::vector<std::string> ReferenceEveryName(const std::vector<std::string>& lines) {
  std::vector<std::string> names;
  for (const std::string& line : lines) {
    if (ReferenceClass(line) != RefClass::kHeader) continue;
    const std::string name = ReferenceTextureName(line);
    bool known = name.empty();
    for (const std::string& listed : names) known = known || listed == name;
    if (!known) names.push_back(name);
  }
  return names;
}

struct ReferenceCount {
  std::size_t polygons = 0;
  std::size_t bytes = 0;
  bool operator==(const ReferenceCount&) const = default;
};

/// For each of `names`, its polygons in `bytes` up to the end-of-list line: a header of that
/// name and the lines after it up to the first end line, with no header between, and the
/// bytes those lines take in the text.
inline std::vector<ReferenceCount> ReferenceCounts(std::string_view bytes,
                                                   const std::vector<std::string>& names) {
  std::vector<ReferenceCount> counts(names.size());
  std::size_t open = names.size();  // the slot of the polygon being read; none
  std::size_t size = 0;
  for (const ReferenceSizedLine& line : ReferenceSizedLines(bytes)) {
    const RefClass kind = ReferenceClass(line.text);
    if (kind == RefClass::kListEnd) break;
    if (kind == RefClass::kHeader) {
      open = names.size();
      for (std::size_t slot = 0; slot < names.size(); ++slot) {
        if (names[slot] == ReferenceTextureName(line.text)) open = slot;
      }
      size = 0;
    }
    size += line.size;
    if (kind == RefClass::kEnd && open < names.size()) {
      ++counts[open].polygons;
      counts[open].bytes += size;
      open = names.size();
    }
  }
  return counts;
}

}  // namespace qorvel::fuzz
