#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/line.hpp"

// The ORDER of `--regroup=ORDER`: a comma-separated list of items, each a slot number
// (digits only) or a texture name as `--list` prints it. The slots it names come first, in
// its order; the others follow in their table order.

namespace qorvel::script {

/// A new order of the texture table: the table's slot numbers (1 to count), first to last.
struct SlotOrder {
  std::vector<int> slots;
};

/// What ParseRegroupOrder gives: the order, or why ORDER is a usage error.
struct OrderResult {
  bool ok = false;
  SlotOrder order;
  /// Why ORDER was refused, for a `qorvel: ...` line; empty when `ok`.
  std::string error;
};

/// Reads a name as `--list` prints it back to its bytes: `\xNN` to the byte NN (hex, either
/// case), `\\` to a backslash, any other byte to itself. False, with `error` saying why, for
/// a bad escape.
bool DecodePrintedName(std::string_view printed, std::string& name, std::string& error);

/// Turns ORDER into the new order of `table` (the texture names in table order, as many as
/// the brush has). Refused: an empty item, a slot number out of range, a name not in
/// the table (names compare byte for byte, letter case included), a slot named twice (also
/// once by number and once by name), a name that DecodePrintedName refuses.
OrderResult ParseRegroupOrder(std::string_view order, std::span<const Line> table);

/// Puts the names of `table` into `order`: slot i of the result holds the name that stood
/// in slot order.slots[i]. `order` covers every slot of `table`.
void ApplySlotOrder(const SlotOrder& order, std::span<Line> table);

}  // namespace qorvel::script
