#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/console/console.hpp"
#include "platform/console/screen.hpp"

namespace qorvel {

/// How far a long command has got, shown at the cursor behind its "Working..." text. Once
/// the work has gone on for more than kDelayMilliseconds a percentage appears there, renewed
/// at most every kUpdateMilliseconds; short work never shows it. Finish (or the destructor)
/// puts back the cells it covered, the colours and the cursor, so what the command writes
/// next lands where it would have and the screen ends exactly as without the percentage.
class WorkProgress {
 public:
  /// Starts the clock; the work is `totalBytes` long. The cursor marks where the text goes.
  WorkProgress(Console& console, std::size_t totalBytes);
  ~WorkProgress() { Finish(); }
  WorkProgress(const WorkProgress&) = delete;
  WorkProgress& operator=(const WorkProgress&) = delete;

  /// Lets the screen catch up, and shows `doneBytes` of the total when it is time to.
  void Check(std::size_t doneBytes);
  /// Takes the percentage off the screen for good.
  void Finish();

  static constexpr int64_t kDelayMilliseconds = 500;
  static constexpr int64_t kUpdateMilliseconds = 100;

 private:
  static constexpr int kMaxWidth = 5;  ///< " 100%"

  void Show(int percent);
  void PutBackCells();

  Console& console_;
  std::size_t totalBytes_;
  int64_t startedAt_;
  int64_t shownAt_ = 0;
  int shownPercent_ = -1;  ///< -1 while nothing is shown
  bool finished_ = false;
  int column_;  ///< where the text starts: the cursor at the start
  int row_;
  int width_;              ///< cells the text may cover: never column 80, so nothing wraps
  bool leadingBlank_;      ///< the text follows non-blank text, so it starts with a blank
  Cell saved_[kMaxWidth];  ///< the cells the text covers, as they were
};

}  // namespace qorvel
