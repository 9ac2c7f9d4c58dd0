#include "platform/message_line.hpp"

#include <algorithm>
#include <cstring>

namespace qorvel {
namespace {

constexpr std::string_view kCutMark = "...";
// A cut name may keep the mark alone; a cut reason keeps at least one character before it.
constexpr std::size_t kShortestName = kCutMark.size();
constexpr std::size_t kShortestReason = 1 + kCutMark.size();

}  // namespace

MessageLine& MessageLine::Append(std::string_view text) { return AppendPart(text, Kind::kFixed); }

MessageLine& MessageLine::AppendName(std::string_view text) {
  return AppendPart(text, Kind::kName);
}

MessageLine& MessageLine::AppendReason(std::string_view text) {
  return AppendPart(text, Kind::kReason);
}

MessageLine& MessageLine::AppendPart(std::string_view text, Kind kind) {
  const std::size_t length = std::min(text.size(), kCapacity - size_);
  if (length == 0) return *this;
  std::memcpy(text_ + size_, text.data(), length);
  // Fixed words after fixed words, and anything past the last slot, join the part before.
  Part* last = partCount_ > 0 ? &parts_[partCount_ - 1] : nullptr;
  const bool bothFixed = last != nullptr && kind == Kind::kFixed && last->kind == Kind::kFixed;
  if (bothFixed || partCount_ == kMaxParts) {
    last->size = static_cast<std::uint16_t>(last->size + length);
  } else {
    parts_[partCount_++] = {static_cast<std::uint16_t>(size_), static_cast<std::uint16_t>(length),
                            kind};
  }
  size_ += length;
  return *this;
}

std::size_t MessageLine::Filled(Kind kind, std::size_t level) const {
  std::size_t total = 0;
  for (int i = 0; i < partCount_; ++i) {
    if (parts_[i].kind == kind) total += std::min<std::size_t>(parts_[i].size, level);
  }
  return total;
}

// As water fills a basin: the parts shorter than the level are kept whole, the longer ones
// are cut to it, and the columns left below the next level go one each to the first of them.
bool MessageLine::Share(Kind kind, std::size_t budget, std::size_t shortest, Sizes& kept) const {
  std::size_t low = 0;
  std::size_t high = 0;
  for (int i = 0; i < partCount_; ++i) {
    if (parts_[i].kind == kind) high = std::max<std::size_t>(high, parts_[i].size);
  }
  while (low < high) {
    const std::size_t middle = (low + high + 1) / 2;
    if (Filled(kind, middle) <= budget) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  if (low < shortest && Filled(kind, low) < Filled(kind, kCapacity)) return false;
  std::size_t spare = budget - Filled(kind, low);
  for (int i = 0; i < partCount_; ++i) {
    if (parts_[i].kind != kind || parts_[i].size <= low) continue;
    kept[i] = low + (spare > 0 ? 1 : 0);
    if (spare > 0) --spare;
  }
  return true;
}

bool MessageLine::KeptSizes(std::size_t width, Sizes& kept) const {
  for (int i = 0; i < partCount_; ++i) kept[i] = parts_[i].size;
  const std::size_t fixed = Filled(Kind::kFixed, kCapacity);
  const std::size_t reasons = Filled(Kind::kReason, kCapacity);
  if (fixed > width) return false;
  const std::size_t budget = width - fixed;
  if (reasons <= budget && Share(Kind::kName, budget - reasons, kShortestName, kept)) return true;
  // The names are cut as far as they go; the reasons share what is left.
  const std::size_t names = Filled(Kind::kName, kShortestName);
  if (names > budget) return false;
  for (int i = 0; i < partCount_; ++i) {
    if (parts_[i].kind == Kind::kName) kept[i] = std::min<std::size_t>(kept[i], kShortestName);
  }
  return Share(Kind::kReason, budget - names, kShortestReason, kept);
}

MessageLine MessageLine::Fit(std::size_t width) const {
  if (size_ <= width) return *this;
  MessageLine fitted;
  Sizes kept;
  if (!KeptSizes(width, kept)) {
    const std::size_t keep = width > kCutMark.size() ? width - kCutMark.size() : 0;
    return fitted.Append(view().substr(0, keep)).Append(kCutMark.substr(0, width - keep));
  }
  for (int i = 0; i < partCount_; ++i) {
    const std::string_view part = view().substr(parts_[i].begin, parts_[i].size);
    if (kept[i] >= part.size()) {
      fitted.Append(part);
    } else {
      fitted.Append(part.substr(0, kept[i] - kCutMark.size())).Append(kCutMark);
    }
  }
  return fitted;
}

}  // namespace qorvel
