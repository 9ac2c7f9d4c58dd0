#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace qorvel::bench {

/// What a generated brush holds.
struct BrushStats {
  uint64_t bytes = 0;
  uint64_t lines = 0;
  uint64_t polygons = 0;
};

/// Number of distinct textures a generated brush uses unless told otherwise.
inline constexpr int kGeneratedTextures = 8;

/// Writes a polygon list as a level editor exports it ("Begin PolyList", polygons with
/// Origin, Normal, TextureU, TextureV and 3 to 8 Vertex lines, "End PolyList", CR LF)
/// of about `targetBytes` bytes (never less, by at most one polygon more), its polygons
/// in `textures` textures (the eight of kGeneratedTextures first, then more of generated
/// names). The same size, seed and texture count always give the same bytes.
BrushStats GenerateBrush(const std::filesystem::path& path, uint64_t targetBytes, uint64_t seed = 1,
                         int textures = kGeneratedTextures);

/// Reads a size such as "10M", "100M", "1G" or "65536" (K, M, G are powers of 1024);
/// 0 when the text is not a size.
uint64_t ParseSize(std::string_view text);

}  // namespace qorvel::bench
