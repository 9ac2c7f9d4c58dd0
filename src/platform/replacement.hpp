#pragma once

// The replacement of a bound file, below the LineFile that holds one: the new file written
// beside it, its commit in the old one's place, and the writeback that makes a synced commit
// quick.

#include <cstddef>
#include <memory>

#include "platform/file.hpp"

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

/// A file's replacement, over the handle its owner writes through: Begin puts a new file
/// beside the target in the handle, and keeps the file the handle had open as the replaced
/// one; Commit puts the new file in the target's place, Drop removes it. The host's state of a
/// replacement (some 16 KiB, for its paths) is made by Reserve or the first Begin.
class FileReplacement {
 public:
  /// Makes the host's state now, so that no Begin allocates.
  void Reserve();
  /// True from a Begin until its Commit or Drop.
  bool underWay() const { return underWay_; }
  /// Starts replacing `target` with a new file, open for writing in `handle`; the file that
  /// `handle` had open, where `held`, stays open as the replaced one (CloseReplaced releases
  /// it). 0, or the host's code with `handle` and the replacement as they were.
  int Begin(const HostName& target, hostfile::Handle& handle, bool held, Durability durability);
  /// Puts the complete new file `handle` in the target's place, synced as Begin was told;
  /// `handle` stays open, now on the target. 0, or the host's code with the new file still
  /// under way, for the owner to drop.
  int Commit(hostfile::Handle handle);
  /// Closes and removes the new file of a replacement under way.
  void Drop(hostfile::Handle& handle);
  /// The replaced file, given back to the owner: the replacement holds it no longer.
  hostfile::Handle TakeReplaced();
  /// Releases the replaced file that a commit left held (none: nothing happens).
  void CloseReplaced();
  /// What the last commit could not keep of the replaced file; empty once Begin starts anew.
  const hostfile::NotCarried& notCarried() const;
  /// The new file, Begun, starts counting its bytes: a synced commit over an existing file
  /// has them start on their way to the disk while the file is written.
  void StartWriteback();
  /// Writing starts on a file that no commit syncs: no byte goes to the disk early.
  void StopWriteback() { writeback_.Start(false); }
  /// Counts `bytes` just written through `handle`, asking the host to start writing out
  /// each stretch that is due.
  void NoteWritten(hostfile::Handle handle, std::size_t bytes);

 private:
  std::unique_ptr<hostfile::Replacement> host_;
  bool underWay_ = false;
  Durability durability_ = Durability::kSynced;  ///< of the replacement under way
  Writeback writeback_;
};

}  // namespace qorvel
