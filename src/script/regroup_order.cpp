/*
 * Turns the text of a new texture order into a full permutation of the table's slots, then applies
 * it to the table. ParseRegroupOrder cuts the text at commas and has SlotOfItem resolve each item,
 * by number or by decoded name, to a slot counted from 1. The first bad or repeated item ends the
 * parse with a message. ApplySlotOrder relies on a finished order, in which each slot stands once.
 */
#include "script/regroup_order.hpp"

#include <algorithm>

#include "script/diagnostics.hpp"

namespace qorvel::script {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/// `\xNN` or `\\` at the front of `text` (which starts with the backslash): the byte it
/// stands for and its length, or -1.
int DecodeEscape(std::string_view text, size_t& length) {
  if (text.size() >= 2 && text[1] == '\\') {
    length = 2;
    return '\\';
  }
  if (text.size() < 4 || text[1] != 'x') return -1;
  const int high = HexValue(text[2]);
  const int low = HexValue(text[3]);
  if (high < 0 || low < 0) return -1;
  length = 4;
  return high * 16 + low;
}

bool IsSlotNumber(std::string_view item) {
  if (item.empty()) return false;
  for (const char c : item) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

/// The slot an item of digits names, or 0 when it is beyond a table of `size` slots.
int SlotNumberOf(std::string_view digits, std::size_t size) {
  std::size_t slot = 0;
  for (const char c : digits) {
    slot = slot * 10 + static_cast<std::size_t>(c - '0');
    // Tested after each digit, so a long item cannot overflow: with 12 slots, "130" goes 1, 13 and
    // stops there.
    if (slot > size) return 0;
  }
  return static_cast<int>(slot);
}

/// The slot (1 to table.size()) whose name is `name` byte for byte, or 0.
int SlotNamed(std::string_view name, std::span<const Line> table) {
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i].view() == name) return static_cast<int>(i) + 1;
  }
  return 0;
}

std::string TableRange(size_t size) {
  if (size == 0) return "the table is empty";
  return "the table has slots 1 to " + std::to_string(size);
}

/// The slot one ORDER item names, or 0 with `error` set.
int SlotOfItem(std::string_view item, std::span<const Line> table, std::string& error) {
  if (item.empty()) {
    error = "ORDER has an empty item";
    return 0;
  }
  // Digits alone are read as a slot number, even if a texture has that name; a texture named "12"
  // can be given as "\x312", which decodes to it.
  if (IsSlotNumber(item)) {
    const int slot = SlotNumberOf(item, table.size());
    // The lower bound catches both a typed "0" and the 0 that SlotNumberOf gives for a number too
    // large.
    if (slot >= 1 && slot <= static_cast<int>(table.size())) return slot;
    error = "slot " + QuotedText(item) + " is out of range (" + TableRange(table.size()) + ")";
    return 0;
  }
  std::string name;
  if (!DecodePrintedName(item, name, error)) return 0;
  const int slot = SlotNamed(name, table);
  if (slot == 0) error = "no texture " + QuotedText(item) + " in the table";
  return slot;
}

/// The slots `order` has not named yet, in table order, after the named ones.
void AppendUnnamedSlots(SlotOrder& order, const std::vector<bool>& named) {
  for (std::size_t slot = 1; slot < named.size(); ++slot) {
    if (!named[slot]) order.slots.push_back(static_cast<int>(slot));
  }
}

}  // namespace

bool DecodePrintedName(std::string_view printed, std::string& name, std::string& error) {
  name.clear();
  size_t at = 0;
  while (at < printed.size()) {
    const std::string_view rest = printed.substr(at);
    const auto lead = static_cast<unsigned char>(rest[0]);
    size_t length = 1;
    int byte = lead;
    if (lead == '\\') {
      byte = DecodeEscape(rest, length);
      if (byte < 0) {
        error = "bad escape in " + QuotedText(printed) + " (write \\xNN or \\\\)";
        return false;
      }
    }
    name += static_cast<char>(byte);
    at += length;
  }
  return true;
}

OrderResult ParseRegroupOrder(std::string_view order, std::span<const Line> table) {
  OrderResult result;
  // One entry more than the table, so that a slot number indexes it directly; entry 0 stays
  // unused.
  std::vector<bool> named(table.size() + 1, false);
  for (size_t start = 0;;) {
    const size_t comma = order.find(',', start);
    // After the last comma, `comma` is npos and the count reaches past the end, so substr takes
    // the rest. An empty order or a trailing comma yields an empty item, which SlotOfItem refuses.
    const std::string_view item = order.substr(start, comma - start);
    const int slot = SlotOfItem(item, table, result.error);
    if (slot == 0) return result;
    if (named[slot]) {
      result.error = QuotedText(item) + " names slot " + std::to_string(slot) + " a second time";
      return result;
    }
    named[slot] = true;
    result.order.slots.push_back(slot);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  // With four slots, "3,1" becomes 3, 1, 2, 4.
  AppendUnnamedSlots(result.order, named);
  result.ok = true;
  return result;
}

void ApplySlotOrder(const SlotOrder& order, std::span<Line> table) {
  // Collected apart first: writing straight into the table would overwrite names that later slots
  // still have to supply.
  std::vector<Line> reordered;
  reordered.reserve(order.slots.size());
  for (const int slot : order.slots) reordered.push_back(table[static_cast<std::size_t>(slot) - 1]);
  std::copy(reordered.begin(), reordered.end(), table.begin());
}

}  // namespace qorvel::script
