/*
 * Builds a synthetic polygon list from a seeded random sequence, and reads size arguments.
 * GenerateBrush appends polygons to one string, writes it out in chunks of about a megabyte and
 * counts bytes, lines and polygons on the way. One Random is passed down through the helpers, so
 * the order of the draws is part of the output: adding, dropping or moving one changes the bytes
 * that follow.
 */
#include "brush_generator.hpp"

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace qorvel::bench {

namespace {

constexpr std::string_view kTextures[kGeneratedTextures] = {
    "GenFloor.Tiles.FloorTile01", "GenWall.Brick.RedBrick2", "Ancient.Base.Stone3",
    "Starship.Metal.Panel04",     "GenTerrain.Rock.Cliff1",  "Skybox.Night.Stars",
    "GenFluid.Water.Calm",        "Decayed.Trim.Pipe07",
};
constexpr unsigned kFlags[] = {0, 32, 4096, 32768};
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kEndList = "End PolyList\r\n";
constexpr size_t kChunk = 1 << 20;

/// xorshift64*: small, fast and the same on every host.
class Random {
 public:
  // A zero state would stay zero for ever; the added 1 gives seed 0 the state 1.
  explicit Random(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint64_t Next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1Dull;
  }
  // The shift leaves 31 bits, which fit an unsigned. `limit` must not be 0.
  unsigned Below(unsigned limit) { return static_cast<unsigned>((Next() >> 33) % limit); }

 private:
  uint64_t state_;
};

// Digits come out lowest first and are pushed in reverse. The do loop makes 0 print as "0"; the
// longest value has 20 digits.
void AppendUnsigned(std::string& out, uint64_t value) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) out.push_back(digits[--n]);
}

/// A coordinate as the exporter writes it: sign, five integer digits, six decimals.
void AppendCoordinate(std::string& out, Random& random, bool unit) {
  const bool negative = random.Below(2) == 0;
  unsigned whole = unit ? random.Below(2) : random.Below(8192);
  // Most coordinates of a brush sit on the grid; some do not.
  unsigned fraction = random.Below(4) == 0 ? random.Below(1000000) : 0;
  // Keeps unit values within -1 to 1.
  if (unit && whole == 1) fraction = 0;
  out.push_back(negative ? '-' : '+');
  char text[12];
  // Filled from the right with leading zeros: whole 37 and fraction 1250 give "00037.001250". No
  // terminator is stored, so the append needs the size.
  for (int i = 4; i >= 0; --i, whole /= 10) text[i] = static_cast<char>('0' + whole % 10);
  text[5] = '.';
  for (int i = 11; i >= 6; --i, fraction /= 10) text[i] = static_cast<char>('0' + fraction % 10);
  out.append(text, sizeof text);
}

void AppendVectorLine(std::string& out, Random& random, std::string_view label, bool unit) {
  out.append("      ");
  out.append(label);
  for (int axis = 0; axis < 3; ++axis) {
    if (axis > 0) out.push_back(',');
    AppendCoordinate(out, random, unit);
  }
  out.append(kLineEnd);
}

/// Texture `texture` of a brush: the eight named ones, then generated names.
void AppendTextureName(std::string& out, unsigned texture) {
  if (texture < kGeneratedTextures) {
    out.append(kTextures[texture]);
    return;
  }
  // Texture 17 becomes "GenExtra.Set2.Texture17"; the full number at the end keeps names distinct.
  out.append("GenExtra.Set");
  AppendUnsigned(out, texture / 8);
  out.append(".Texture");
  AppendUnsigned(out, texture);
}

/// One polygon of one of `textures` textures; returns its number of lines. Textures come
/// in runs, as neighbouring faces of a level usually share one.
uint64_t AppendPolygon(std::string& out, Random& random, unsigned textures, unsigned& texture,
                       uint64_t link) {
  // `texture` belongs to the caller and carries the run from one polygon to the next.
  if (random.Below(4) == 0) texture = random.Below(textures);
  out.append("   Begin Polygon ");
  if (random.Below(16) == 0) out.append("Item=OUTSIDE ");
  out.append("Texture=");
  AppendTextureName(out, texture);
  out.append(" Flags=");
  AppendUnsigned(out, kFlags[random.Below(4)]);
  out.append(" Link=");
  AppendUnsigned(out, link);
  out.append(kLineEnd);
  AppendVectorLine(out, random, "Origin   ", false);
  AppendVectorLine(out, random, "Normal   ", true);
  AppendVectorLine(out, random, "TextureU ", true);
  AppendVectorLine(out, random, "TextureV ", true);
  const unsigned vertices = 3 + random.Below(6);
  for (unsigned i = 0; i < vertices; ++i) AppendVectorLine(out, random, "Vertex   ", false);
  out.append("   End Polygon");
  out.append(kLineEnd);
  // Six fixed lines: Begin, four vectors and End. Must change with the lines appended above.
  return 6 + vertices;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

void WriteOut(std::FILE* file, std::string& out) {
  if (std::fwrite(out.data(), 1, out.size(), file) != out.size()) {
    throw std::runtime_error("cannot write the generated brush");
  }
  out.clear();
}

}  // namespace

BrushStats GenerateBrush(const std::filesystem::path& path, uint64_t targetBytes, uint64_t seed,
                         int textures) {
  std::FILE* raw = std::fopen(path.string().c_str(), "wb");
  if (raw == nullptr) throw std::runtime_error("cannot create " + path.string());
  std::unique_ptr<std::FILE, FileCloser> file(raw);
  Random random(seed);
  BrushStats stats;
  std::string out;
  // The string is written out only after a polygon takes it past kChunk; the extra room holds that
  // overshoot.
  out.reserve(kChunk + 4096);
  out.append("Begin PolyList\r\n");
  stats.lines = 1;
  unsigned texture = 0;
  // Counts bytes written, bytes waiting and the closing line. A target of 10 gets no polygon, just
  // the 16 and 14 bytes of the two list lines.
  while (stats.bytes + out.size() + kEndList.size() < targetBytes) {
    stats.lines +=
        AppendPolygon(out, random, static_cast<unsigned>(textures), texture, stats.polygons);
    ++stats.polygons;
    if (out.size() >= kChunk) {
      // Counted first, as WriteOut empties the string.
      stats.bytes += out.size();
      WriteOut(file.get(), out);
    }
  }
  out.append(kEndList);
  ++stats.lines;
  stats.bytes += out.size();
  WriteOut(file.get(), out);
  // Closed by hand because buffered data may fail to reach the file only now; release() prevents a
  // second close.
  if (std::fclose(file.release()) != 0) throw std::runtime_error("cannot write " + path.string());
  return stats;
}

uint64_t ParseSize(std::string_view text) {
  uint64_t value = 0;
  size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  if (i == 0) return 0;
  if (i == text.size()) return value;
  // Just one character may follow the digits: "64K" gives 65536, "10MB" gives 0.
  if (i + 1 != text.size()) return 0;
  switch (text[i]) {
    case 'K':
    case 'k':
      return value << 10;
    case 'M':
    case 'm':
      return value << 20;
    case 'G':
    case 'g':
      return value << 30;
    default:
      return 0;
  }
}

}  // namespace qorvel::bench
