/*
 * Shows a percentage at the cursor during long work and afterwards restores the screen cells it
 * covered. The constructor saves those cells, so it must run once the cursor stands where the text
 * goes. Check decides when a new figure is due, Show draws it over the restored cells, and Finish
 * restores them a last time.
 */
#include "shell/commands/progress.hpp"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace qorvel {

WorkProgress::WorkProgress(Console& console, std::size_t totalBytes)
    : console_(console),
      totalBytes_(totalBytes),
      startedAt_(console.terminal().NowMilliseconds()),
      column_(console.screen().cursorColumn),
      row_(console.screen().cursorRow),
      width_(std::min(kMaxWidth, kScreenColumns - column_)) {
  const Screen& screen = console.screen();
  // Row text ending in a non-blank just before the cursor would run into the digits.
  leadingBlank_ = column_ > 1 && screen.At(column_ - 1, row_).byte != ' ';
  for (int i = 0; i < width_; ++i) saved_[i] = screen.At(column_ + i, row_);
}

void WorkProgress::Check(std::size_t doneBytes) {
  console_.Refresh();
  if (finished_ || totalBytes_ == 0) return;
  const int64_t now = console_.terminal().NowMilliseconds();
  if (now - startedAt_ <= kDelayMilliseconds) return;
  if (shownPercent_ >= 0 && now - shownAt_ < kUpdateMilliseconds) return;
  // Rounds down, so 5 of 8 bytes give 62; the cap keeps the figure at 100 or less.
  const int percent =
      static_cast<int>(std::min<std::size_t>(doneBytes, totalBytes_) * 100 / totalBytes_);
  shownAt_ = now;
  if (percent != shownPercent_) Show(percent);
}

void WorkProgress::Show(int percent) {
  // At most a blank, three digits and the percent sign: five of the six bytes.
  char text[kMaxWidth + 1];
  char* end = text;
  if (leadingBlank_) *end++ = ' ';
  end = std::to_chars(end, text + sizeof text, percent).ptr;
  *end++ = '%';
  const auto length = static_cast<int>(end - text);
  if (length > width_) return;  // no room left on the row
  // Clears the previous figure and returns the cursor to the start, so the new text overwrites it.
  PutBackCells();
  console_.Write(std::string_view(text, static_cast<std::size_t>(length)));
  console_.MoveCursor(column_, row_);
  shownPercent_ = percent;
  console_.Present();
}

void WorkProgress::Finish() {
  if (finished_) return;
  finished_ = true;
  if (shownPercent_ < 0) return;
  PutBackCells();
  shownPercent_ = -1;
}

// Writes the saved cells back in their own colours; the colours in force and the cursor
// are as before afterwards.
void WorkProgress::PutBackCells() {
  // Kept because each cell below sets its own colours.
  const int foreground = console_.foreground();
  const int background = console_.background();
  console_.MoveCursor(column_, row_);
  for (int i = 0; i < width_; ++i) {
    console_.SetForeground(saved_[i].foreground);
    console_.SetBackground(saved_[i].background);
    const char byte = static_cast<char>(saved_[i].byte);
    console_.Write(std::string_view(&byte, 1));
  }
  console_.SetForeground(foreground);
  console_.SetBackground(background);
  console_.MoveCursor(column_, row_);
}

}  // namespace qorvel
