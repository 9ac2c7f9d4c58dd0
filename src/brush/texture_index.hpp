#pragma once

// Finds a texture name among many at once: the List and Split loops look each polygon's name
// up in the table, and past the screen's eight slots a walk over every slot would cost more
// than the rest of the line work.

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/line.hpp"

namespace qorvel {

/// The slots of a table of names by name: open addressing over a power-of-two array of slot
/// numbers (1 on), at most half full. It holds no names itself, only where they stand.
class TextureIndex {
 public:
  /// Indexes every slot of `names`, empty ones included; a name standing in several slots
  /// is found in the last.
  void Build(std::span<const Line> names) {
    Reserve(names.size());
    for (std::size_t at = 0; at < names.size(); ++at) Put(names, static_cast<int>(at) + 1);
  }

  /// Adds slot `slot` of `names`, whose name no indexed slot holds.
  void Add(std::span<const Line> names, int slot) {
    if (2 * static_cast<std::size_t>(slot) > places_.size()) {
      Build(names.first(static_cast<std::size_t>(slot)));
    } else {
      Put(names, slot);
    }
  }

  /// The last slot of `names` whose name is `name`, or 0.
  int Find(std::string_view name, std::span<const Line> names) const {
    if (places_.empty()) return 0;
    for (std::size_t at = Home(name);; at = (at + 1) & mask_) {
      const int slot = places_[at];
      if (slot == 0 || names[slot - 1].view() == name) return slot;
    }
  }

 private:
  std::size_t Home(std::string_view name) const {
    return std::hash<std::string_view>{}(name)&mask_;
  }

  void Reserve(std::size_t count) {
    std::size_t size = 16;
    while (size < 2 * count) size *= 2;
    places_.assign(size, 0);
    mask_ = size - 1;
  }

  // A later slot of the same name takes the earlier one's place, so Find gives the last.
  void Put(std::span<const Line> names, int slot) {
    const std::string_view name = names[slot - 1].view();
    for (std::size_t at = Home(name);; at = (at + 1) & mask_) {
      int& place = places_[at];
      if (place == 0 || names[place - 1].view() == name) {
        place = slot;
        return;
      }
    }
  }

  std::vector<int> places_;
  std::size_t mask_ = 0;
};

}  // namespace qorvel
