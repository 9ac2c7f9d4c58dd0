// LineFile's replacement of its bound file: the new file written beside it, its commit in
// the old one's place, and the writeback that makes a synced commit quick.

#include "platform/replacement.hpp"

#include "platform/line_file.hpp"

namespace qorvel {

[[gnu::noinline]] void LineFile::OpenForReplacing(Use use, Durability durability) {
  void* callSite = __builtin_return_address(0);
  // An earlier replacement that was never committed goes first; so does the old file of
  // an earlier commit.
  if (replacing_) DiscardReplacement();
  ReleaseReplacedFile();
  if (!CheckName(use, callSite)) return;
  if (!replacement_) replacement_ = std::make_unique<hostfile::Replacement>();
  // Text still pending for the bound file reaches it before anything else happens.
  if (state_ == State::kWriting) {
    if (const int code = WritePending(); code != 0) {
      Fail(code, use, callSite);
      return;
    }
  }
  // The file as it is stays open, and untouched, until the new one is under way.
  hostfile::Handle fresh;
  replacement_->notCarried = {};
  if (const int code = hostfile::BeginReplacement(hostName_, handle_, *replacement_, fresh);
      code != 0) {
    Fail(code, use, callSite);
    return;
  }
  replacedState_ = state_;
  if (IsOpen()) replacement_->replaced = handle_;
  handle_ = fresh;
  replacing_ = true;
  durability_ = durability;
  StartWriting();
  // The sync of the commit then waits only for the last stretch, not for the whole file.
  writeback_.Start(hostfile::SyncsOnCommit(*replacement_, durability == Durability::kSynced));
}

[[gnu::noinline]] void LineFile::CommitReplacement(Use use) {
  void* callSite = __builtin_return_address(0);
  if (!CheckWritable(use, callSite)) return;
  int code = WritePending();
  if (code == 0 && replacing_) {
    code = hostfile::CommitReplacement(handle_, *replacement_, durability_ == Durability::kSynced);
  }
  if (code != 0) {
    Fail(code, use, callSite);
    // Tolerant: the new file goes, the bound file stays as it was.
    if (replacing_) ReturnToReplacedFile();
    return;
  }
  replacing_ = false;
}

void LineFile::ReturnToReplacedFile() {
  const hostfile::Handle replaced = replacement_->replaced;
  replacement_->replaced = {};
  DiscardReplacement();
  if (!replaced.IsOpen()) return;
  handle_ = replaced;
  if (replacedState_ == State::kReading) {
    StartReading();
  } else {
    StartWriting();
  }
}

[[gnu::noinline]] void LineFile::CheckReplacing(Use use) {
  void* callSite = __builtin_return_address(0);
  if (!CheckName(use, callSite)) return;
  if (const int code = hostfile::CheckReplaceable(hostName_, handle_); code != 0) {
    Fail(code, use, callSite);
  }
}

void LineFile::ReleaseReplacedFile() {
  if (replacement_) hostfile::CloseReplaced(*replacement_);
}

void LineFile::DiscardReplacement() {
  hostfile::DropReplacement(handle_, *replacement_);
  replacing_ = false;
  end_ = 0;
  state_ = State::kClosed;
  ForgetLineEnds();
}

void LineFile::NoteWritten(std::size_t bytes) {
  if (const Writeback::Range due = writeback_.Note(bytes); due.bytes != 0) {
    hostfile::StartWriteback(handle_, due.offset, due.bytes);
  }
}

}  // namespace qorvel
