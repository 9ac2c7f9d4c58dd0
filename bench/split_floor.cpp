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

#include "platform/line_file.hpp"

namespace {

constexpr int kFiles = 8;
constexpr std::size_t kPiece = 600;  // a generated polygon's size, give or take

bool WriteAll(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t wrote = write(fd, bytes, size);
    if (wrote <= 0) return false;
    bytes += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s BRUSH\n", argv[0]);
    return 2;
  }
  constexpr std::size_t kBlock = qorvel::LineFile::kReadBlock;
  constexpr std::size_t kBuffer = qorvel::LineFile::kWriteBuffer;
  const int source = open(argv[1], O_RDONLY);
  if (source < 0) {
    std::perror(argv[1]);
    return 1;
  }
  const auto block = std::make_unique<char[]>(kBlock);
  const auto buffers = std::make_unique<char[]>(kFiles * kBuffer);
  std::size_t filled[kFiles] = {};
  int files[kFiles];
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "floor" + std::to_string(i) + ".tex";
    files[i] = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (files[i] < 0) {
      std::perror(name.c_str());
      return 1;
    }
  }
  bool ok = true;
  std::size_t piece = 0;
  for (ssize_t got; ok && (got = read(source, block.get(), kBlock)) > 0;) {
    for (std::size_t at = 0; ok && at < static_cast<std::size_t>(got); at += kPiece, ++piece) {
      const std::size_t size = std::min(kPiece, static_cast<std::size_t>(got) - at);
      const int to = static_cast<int>(piece * 5 % kFiles);
      char* buffer = buffers.get() + to * kBuffer;
      if (filled[to] + size > kBuffer) {
        ok = WriteAll(files[to], buffer, filled[to]);
        filled[to] = 0;
      }
      std::memcpy(buffer + filled[to], block.get() + at, size);
      filled[to] += size;
    }
  }
  for (int i = 0; i < kFiles; ++i) {
    ok = WriteAll(files[i], buffers.get() + i * kBuffer, filled[i]) && ok;
    ok = close(files[i]) == 0 && ok;
  }
  close(source);
  if (!ok) std::perror("split_floor");
  return ok ? 0 : 1;
}
