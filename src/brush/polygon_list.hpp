#pragma once

#include <string_view>

#include "platform/line.hpp"

namespace qorvel {

/// What a line of a polygon list is, told by its first six characters alone.
enum class PolygonLineClass { PolygonHeader, PolygonBody, PolygonEnd, ListEnd, OtherLine };

PolygonLineClass ClassifyPolygonLine(std::string_view line);
/// The texture name of a polygon header line: a view into `line`.
std::string_view ExtractTextureName(std::string_view line);
/// The work-file name of a texture: the name followed by ".tex".
Line WorkFileName(const Line& name);

}  // namespace qorvel
