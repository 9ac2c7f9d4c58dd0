// Writes a generated brush for the scripts that drive the program:
// generate_brush FILE SIZE [TEXTURES].

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "brush_generator.hpp"

int main(int argc, char** argv) {
  // A wrong argument count becomes size 0, so the one test below covers it and argv[2] is read
  // only when present.
  const uint64_t size = argc == 3 || argc == 4 ? qorvel::bench::ParseSize(argv[2]) : 0;
  // atoi gives 0 for text that is no number, which the test below rejects.
  const int textures = argc == 4 ? std::atoi(argv[3]) : qorvel::bench::kGeneratedTextures;
  if (size == 0 || textures < 1) {
    std::fprintf(stderr,
                 "usage: %s FILE SIZE [TEXTURES]   (SIZE like 10M, 1G or a byte count; 8 "
                 "textures unless told)\n",
                 argv[0]);
    return 2;
  }
  try {
    // The seed is fixed at 1, so equal sizes and texture counts give scripts identical brushes.
    const auto stats = qorvel::bench::GenerateBrush(argv[1], size, 1, textures);
    std::printf("%s: %llu bytes, %llu lines, %llu polygons, %d textures\n", argv[1],
                static_cast<unsigned long long>(stats.bytes),
                static_cast<unsigned long long>(stats.lines),
                static_cast<unsigned long long>(stats.polygons), textures);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
