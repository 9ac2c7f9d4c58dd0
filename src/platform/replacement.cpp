// A file's replacement over its owner's handle: the new file beside the target, its commit
// in the old one's place, and the writeback that makes a synced commit quick.

#include "platform/replacement.hpp"

namespace qorvel {

void FileReplacement::Reserve() {
  if (!host_) host_ = std::make_unique<hostfile::Replacement>();
}

// The file as it is stays open, and untouched, until the new one is under way.
int FileReplacement::Begin(const HostName& target, hostfile::Handle& handle, bool held,
                           Durability durability) {
  Reserve();
  hostfile::Handle fresh;
  host_->notCarried = {};
  if (const int code = hostfile::BeginReplacement(target, handle, *host_, fresh); code != 0) {
    return code;
  }
  if (held) host_->replaced = handle;
  handle = fresh;
  underWay_ = true;
  durability_ = durability;
  return 0;
}

int FileReplacement::Commit(hostfile::Handle handle) {
  const int code = hostfile::CommitReplacement(handle, *host_, durability_ == Durability::kSynced);
  if (code == 0) underWay_ = false;
  return code;
}

void FileReplacement::Drop(hostfile::Handle& handle) {
  hostfile::DropReplacement(handle, *host_);
  underWay_ = false;
}

hostfile::Handle FileReplacement::TakeReplaced() {
  const hostfile::Handle replaced = host_->replaced;
  host_->replaced = {};
  return replaced;
}

void FileReplacement::CloseReplaced() {
  if (host_) hostfile::CloseReplaced(*host_);
}

const hostfile::NotCarried& FileReplacement::notCarried() const {
  static const hostfile::NotCarried kNone;
  return host_ ? host_->notCarried : kNone;
}

// The sync of the commit then waits only for the last stretch, not for the whole file.
void FileReplacement::StartWriteback() {
  writeback_.Start(hostfile::SyncsOnCommit(*host_, durability_ == Durability::kSynced));
}

void FileReplacement::NoteWritten(hostfile::Handle handle, std::size_t bytes) {
  if (const Writeback::Range due = writeback_.Note(bytes); due.bytes != 0) {
    hostfile::StartWriteback(handle, due.offset, due.bytes);
  }
}

}  // namespace qorvel
