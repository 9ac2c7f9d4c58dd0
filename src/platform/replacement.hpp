#pragma once

namespace qorvel {

/// Whether a replacement is forced to the disk before it takes the old file's place, once
/// committed. Unsynced suits files that can be made again (the work files).
enum class Durability { kSynced, kUnsynced };

}  // namespace qorvel
