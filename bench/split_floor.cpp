// The least any Split of a brush can take on this machine: split_floor BRUSH reads the brush in
// read blocks of LineFile's size and copies it, in pieces of a polygon's size, into eight new
// files in the current directory through write buffers of LineFile's size. No line is looked
// at, so what it takes is the kernel's reading and writing and one copy in memory.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/line_file.hpp"

namespace {

constexpr int kFiles = 8;
constexpr std::size_t kPiece = 600;  // a generated polygon's size, give or take
constexpr std::size_t kBlock = qorvel::LineFile::kReadBlock;
constexpr std::size_t kBuffer = qorvel::LineFile::kWriteBuffer;

bool WriteAll(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t wrote = write(fd, bytes, size);
    if (wrote <= 0) return false;
    bytes += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  return true;
}

/// Eight new files, each written through a buffer of its own.
class FloorFiles {
 public:
  bool Open() {
    for (int i = 0; i < kFiles; ++i) {
      const std::string name = "floor" + std::to_string(i) + ".tex";
      files_[i] = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (files_[i] < 0) return false;
    }
    return true;
  }

  /// Appends `piece` to file `to`, writing out its buffer when full.
  bool Put(int to, std::string_view piece) {
    char* buffer = buffers_.get() + to * kBuffer;
    if (filled_[to] + piece.size() > kBuffer) {
      if (!WriteAll(files_[to], buffer, filled_[to])) return false;
      filled_[to] = 0;
    }
    std::memcpy(buffer + filled_[to], piece.data(), piece.size());
    filled_[to] += piece.size();
    return true;
  }

  bool Close() {
    bool ok = true;
    for (int i = 0; i < kFiles; ++i) {
      ok = WriteAll(files_[i], buffers_.get() + i * kBuffer, filled_[i]) && ok;
      ok = close(files_[i]) == 0 && ok;
    }
    return ok;
  }

 private:
  int files_[kFiles] = {};
  std::unique_ptr<char[]> buffers_ = std::make_unique<char[]>(kFiles * kBuffer);
  std::size_t filled_[kFiles] = {};
};

/// Reads `source` to its end, each piece to the next file in a fixed shuffle.
bool CopyInPieces(int source, FloorFiles& files) {
  const auto block = std::make_unique<char[]>(kBlock);
  std::size_t piece = 0;
  ssize_t got = 0;
  while ((got = read(source, block.get(), kBlock)) > 0) {
    const std::string_view text(block.get(), static_cast<std::size_t>(got));
    for (std::size_t at = 0; at < text.size(); at += kPiece, ++piece) {
      if (!files.Put(static_cast<int>(piece * 5 % kFiles), text.substr(at, kPiece))) return false;
    }
  }
  return got == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s BRUSH\n", argv[0]);
    return 2;
  }
  const int source = open(argv[1], O_RDONLY);
  FloorFiles files;
  if (source < 0 || !files.Open()) {
    std::perror(source < 0 ? argv[1] : "split_floor");
    return 1;
  }
  const bool copied = CopyInPieces(source, files);
  const bool closed = files.Close();
  close(source);
  if (copied && closed) return 0;
  std::perror("split_floor");
  return 1;
}
