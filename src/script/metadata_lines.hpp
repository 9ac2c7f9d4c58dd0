#pragma once

#include <string>
#include <string_view>

#include "platform/file.hpp"

namespace qorvel::script {

/// One line for each part of FILE's metadata that its replacement lacks: "qorvel: FILE:
/// now owned by USER, not OWNER", then the group, the access ACL, the other extended
/// attributes and the inode flags. Empty when everything was carried. These are notes, not
/// errors: the brush itself is whole.
std::string NotCarriedLines(std::string_view file, const hostfile::NotCarried& notCarried);

}  // namespace qorvel::script
