#include <unistd.h>

#include <cerrno>
#include <string>

#include "command_line.hpp"

namespace qorvel {

// Arguments arrive as UTF-8: every byte but a continuation byte starts a character.
size_t CountArgumentCharacters(std::string_view argument) {
  size_t characters = 0;
  for (const char byte : argument) {
    if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) ++characters;
  }
  return characters;
}

std::string ArgumentUtf8(char** argv, int index, std::size_t skip) {
  return std::string(std::string_view(argv[index]).substr(skip));
}

// A copy of the descriptor is closed: a file system that reports write errors at the close
// (NFS) reports them on any descriptor's close, and standard output stays open.
int CheckStandardOutputClose() {
  const int copy = ::dup(STDOUT_FILENO);
  if (copy == -1) return 0;
  return ::close(copy) == 0 || errno == EINTR ? 0 : errno;
}

// SIGPIPE ends the program before a write meets a pipe without a reader; where it is
// ignored, EPIPE is a write error like any other.
bool StandardOutputReaderGone() { return false; }

}  // namespace qorvel
