#pragma once

#include <string_view>

#include "platform/line.hpp"

namespace qorvel::script {

/// The path of `texture`'s work file (its WorkFileName) inside `folder`, a path that ends in
/// its separator. False when the path would not fit in a Line: cut, it would name another
/// file, so such a brush cannot be regrouped there.
bool PrivateWorkFileName(std::string_view folder, const Line& texture, Line& path);

}  // namespace qorvel::script
