#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qorvel {

/// One line of a message: fixed words with variable parts between them (a texture name, the
/// host's reason), which Fit may cut so that the line fits the width it is shown in. A fixed
/// buffer: nothing is allocated.
class MessageLine {
 public:
  /// The most characters a line holds; what goes beyond is dropped.
  static constexpr std::size_t kCapacity = 640;

  MessageLine() = default;
  /// A line of fixed words.
  explicit MessageLine(std::string_view text) { Append(text); }

  /// Appends fixed words, which Fit keeps whole.
  MessageLine& Append(std::string_view text);
  /// Appends a name (of a texture, of a file), which Fit cuts first: the reason tells more.
  MessageLine& AppendName(std::string_view text);
  /// Appends a reason, which Fit cuts only once the names are cut as far as they go.
  MessageLine& AppendReason(std::string_view text);

  bool empty() const { return size_ == 0; }
  /// The whole line.
  std::string_view view() const { return {text_, size_}; }

  /// The line in at most `width` characters: whole where it fits; else the fixed words stay,
  /// and the names, then the reasons, are cut, the longest of a kind first, each cut ending
  /// in "..." (a name may keep nothing but that). Where even that cannot fit, the line itself
  /// is cut at its end in the same way.
  MessageLine Fit(std::size_t width) const;

 private:
  enum class Kind : std::uint8_t { kFixed, kName, kReason };
  struct Part {
    std::uint16_t begin = 0;
    std::uint16_t size = 0;
    Kind kind = Kind::kFixed;
  };
  static constexpr int kMaxParts = 8;
  using Sizes = std::size_t[kMaxParts];

  MessageLine& AppendPart(std::string_view text, Kind kind);
  /// Total size of the parts of `kind`, each counted at most `level` long.
  std::size_t Filled(Kind kind, std::size_t level) const;
  /// Shares `budget` among the parts of `kind` in `kept`: each keeps all of itself up to a
  /// common level, which is as high as the budget allows; false when that level is below
  /// `shortest`.
  bool Share(Kind kind, std::size_t budget, std::size_t shortest, Sizes& kept) const;
  /// What each part keeps of itself so that the line fits `width`; false when it cannot.
  bool KeptSizes(std::size_t width, Sizes& kept) const;

  char text_[kCapacity] = {};
  std::size_t size_ = 0;
  Part parts_[kMaxParts];
  int partCount_ = 0;
};

}  // namespace qorvel
