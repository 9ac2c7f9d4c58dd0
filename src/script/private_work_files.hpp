#pragma once

#include <string_view>

#include "platform/line.hpp"

namespace qorvel::script {

/// The path of slot `slot`'s work file inside `folder`, a path that ends in its separator:
/// the slot's number and ".tex". A texture's name plays no part, so every name a brush holds
/// regroups on every host. False when the path would not fit in a Line: cut, it would name
/// another file.
bool PrivateWorkFileName(std::string_view folder, int slot, Line& path);

}  // namespace qorvel::script
