#pragma once

// Brushes of many textures, and a model of regrouping written apart from the product: it
// parses polygons from the text and groups them by texture, stable, in a given order.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qorvel::testing {

/// A brush with polygons of `textures` (named in turn as the polygons first use them),
/// `polygons` in all, in runs of one texture as in a level; vertex counts vary. Every
/// texture has a polygon, the first ones in order, the rest with a seeded draw.
inline std::string TexturedBrush(const std::vector<std::string>& textures, int polygons,
                                 std::uint32_t seed = 1) {
  std::string text = "Begin PolyList\r\n";
  std::uint32_t state = seed;
  const auto draw = [&state](std::uint32_t below) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % below;
  };
  std::size_t texture = 0;
  for (int n = 0; n < polygons; ++n) {
    if (n < static_cast<int>(textures.size())) {
      texture = static_cast<std::size_t>(n);
    } else if (draw(3) == 0) {
      texture = draw(static_cast<std::uint32_t>(textures.size()));
    }
    text += "   Begin Polygon Texture=" + textures[texture] +
            " Flags=" + std::to_string(draw(2) * 32) + " Link=" + std::to_string(n) + "\r\n";
    text += "      Origin   +00" + std::to_string(100 + n % 900) + ".000000,+00000.000000\r\n";
    const std::uint32_t vertices = 3 + draw(4);
    for (std::uint32_t v = 0; v < vertices; ++v) {
      text += "      Vertex   +00" + std::to_string(n) + "." + std::to_string(v) + "\r\n";
    }
    text += "   End Polygon\r\n";
  }
  return text + "End PolyList\r\n";
}

/// `count` texture names as a level's packages name them, of differing lengths.
inline std::vector<std::string> GeneratedTextureNames(int count) {
  static const char* const kPackages[] = {"GenFloor", "Ancient", "Starship", "Skybox", "Decayed"};
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    names.push_back(std::string(kPackages[i % 5]) + ".Set" + std::to_string(i / 5) + ".Tex" +
                    std::to_string(i));
  }
  return names;
}

/// The model's view of a brush: its polygons' texts and textures, and the textures in order
/// of first appearance.
struct ModelBrush {
  struct Polygon {
    std::string texture;
    std::string text;  ///< its lines, each with CR LF
  };
  std::vector<Polygon> polygons;
  std::vector<std::string> textures;
};

inline ModelBrush ParseModelBrush(std::string_view text) {
  ModelBrush brush;
  ModelBrush::Polygon* open = nullptr;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    const std::string_view line = text.substr(at, end - at);
    at = end + 2;
    if (line.starts_with("   Begin Polygon")) {
      const std::size_t name = line.find("Texture=") + 8;
      brush.polygons.push_back({std::string(line.substr(name, line.find(' ', name) - name)), ""});
      open = &brush.polygons.back();
      bool seen = false;
      for (const std::string& texture : brush.textures) seen = seen || texture == open->texture;
      if (!seen) brush.textures.push_back(open->texture);
    }
    if (open != nullptr) open->text += std::string(line) + "\r\n";
    if (line == "   End Polygon") open = nullptr;
  }
  return brush;
}

/// The regrouped list: the polygons of `first` (texture names), in that order, then those
/// of the other textures in order of first appearance; within a texture, in source order.
inline std::string ModelRegroup(const ModelBrush& brush, const std::vector<std::string>& first) {
  std::vector<std::string> order = first;
  for (const std::string& texture : brush.textures) {
    bool named = false;
    for (const std::string& name : first) named = named || name == texture;
    if (!named) order.push_back(texture);
  }
  std::string text = "Begin PolyList\r\n";
  for (const std::string& texture : order) {
    for (const ModelBrush::Polygon& polygon : brush.polygons) {
      if (polygon.texture == texture) text += polygon.text;
    }
  }
  return text + "End PolyList\r\n";
}

/// What `--list` prints of the model: `N. NAME` for every texture.
inline std::string ModelList(const ModelBrush& brush) {
  std::string text;
  for (std::size_t i = 0; i < brush.textures.size(); ++i) {
    text += std::to_string(i + 1) + ". " + brush.textures[i] + "\n";
  }
  return text;
}

}  // namespace qorvel::testing
