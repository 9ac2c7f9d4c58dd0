#pragma once

#include "platform/console.hpp"

namespace qorvel {

/// Lets the screen catch up now and then while a command streams many lines, without
/// asking the clock for every line.
class ProgressRefresh {
 public:
  explicit ProgressRefresh(Console& console) : console_(console) {}

  /// Counts one line handled; every kLinesPerRefresh lines the console may show itself.
  void LineDone() {
    if (++lines_ % kLinesPerRefresh == 0) console_.Refresh();
  }

 private:
  static constexpr unsigned kLinesPerRefresh = 1024;
  Console& console_;
  unsigned lines_ = 0;
};

}  // namespace qorvel
