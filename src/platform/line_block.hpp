#pragma once

// The block a LineFile reads and writes through: its sizes and its layout, shared by the
// reading, writing and opening parts of the file layer.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/byte_masks.hpp"
#include "platform/line.hpp"

namespace qorvel::line_block {

// Read block and write buffer stay within a core's L2 cache together with the buffers of the
// other files a command works on (a buffer of 1 MiB makes a copy two to three times slower).
inline constexpr std::size_t kReadBlock = 128 * 1024;
inline constexpr std::size_t kWriteBuffer = 256 * 1024;
// Text is looked at 64 bytes at a time, which may load up to 63 bytes past it.
inline constexpr std::size_t kWord = masks::kWordBytes;
// The block is preceded by the last bytes of the one before, for a scan's look behind a byte
// it found.
inline constexpr std::size_t kLeadBytes = 8;
inline constexpr std::size_t kBufferSize = kLeadBytes + std::max(kReadBlock, kWriteBuffer) + kWord;
// The line-end map of a read block, one bit a byte, follows the buffer in its block.
inline constexpr std::size_t kEndMapOffset = (kBufferSize + 7) / 8 * 8;
inline constexpr std::size_t kBlockSize = kEndMapOffset + kReadBlock / kWord * sizeof(uint64_t);
// What reading gives at the end: an empty line that still points somewhere.
inline constexpr std::string_view kNoLine = "";

/// At most a line's worth of `text`.
inline std::string_view Cut(const char* text, std::size_t n) {
  return {text, std::min(n, static_cast<std::size_t>(kLineCapacity))};
}

}  // namespace qorvel::line_block
