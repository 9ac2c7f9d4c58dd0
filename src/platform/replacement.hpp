#pragma once

#include <cstddef>

namespace qorvel {

/// Whether a replacement is forced to the disk before it takes the old file's place, once
/// committed. Unsynced suits files that can be made again (the work files).
enum class Durability { kSynced, kUnsynced };

/// The stretches of a file whose commit syncs that the host is asked to start writing to the
/// disk while the file is still being written, so that the sync waits for the last alone.
class Writeback {
 public:
  /// Bytes written before the host is asked to start writing them out.
  static constexpr std::size_t kStretch = 8 * 1024 * 1024;
  /// Bytes of the file from `offset` on.
  struct Range {
    std::size_t offset = 0;
    std::size_t bytes = 0;
  };

  /// Starts counting a file from its first byte; `active` when its commit syncs.
  void Start(bool active) {
    active_ = active;
    written_ = writtenBack_ = 0;
  }
  /// Counts `bytes` just written to the file; the range now due to go out, empty if none.
  Range Note(std::size_t bytes) {
    written_ += bytes;
    if (!active_ || written_ - writtenBack_ < kStretch) return {};
    const Range due{writtenBack_, written_ - writtenBack_};
    writtenBack_ = written_;
    return due;
  }

 private:
  bool active_ = false;
  std::size_t written_ = 0;      ///< bytes written to the file since it was opened
  std::size_t writtenBack_ = 0;  ///< of those, the bytes the host was asked to write out
};

}  // namespace qorvel
