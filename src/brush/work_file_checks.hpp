#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "platform/line.hpp"
#include "platform/message_line.hpp"

// What Split checks before it creates any work file, and the holds it takes on them. Each
// check gives the refusal line for the first texture that fails it, or none; none of them
// creates or changes a file. The interactive command shows the line; a script front end
// reports it in its own way.

namespace qorvel {

/// A refusal line of Split; empty when Split may go on. The texture name and the host's
/// reason in it are its variable parts, cut where the line is shown too narrow for them.
using SplitRefusal = MessageLine;

/// The textures Split makes work files for: slots 1 to `count` of `slots`.
struct SplitTable {
  std::span<const Line> slots;
  int count;

  /// The name in slot `slot`, 1 to `count`.
  const Line& Name(int slot) const { return slots[static_cast<std::size_t>(slot) - 1]; }
};

/// Every work-file name is a plain file name of the current directory, and none is a link.
SplitRefusal CheckWorkFileNamesUsable(const SplitTable& table);
/// No two work-file names lead to one file as the host compares names.
SplitRefusal CheckWorkFileNamesDistinct(const SplitTable& table);
/// No work file is the source `sourceName`: by identity where the work file exists, else
/// by name.
SplitRefusal CheckSourceKept(const SplitTable& table, std::string_view sourceName);
/// No work file is held by another QORVEL, nor open in another program so that it cannot
/// be replaced.
SplitRefusal CheckWorkFilesFree(const SplitTable& table);
/// Every work file can be created, or its existing file replaced.
SplitRefusal CheckWorkFilesCreatable(const SplitTable& table);

/// All the checks above, in that order: the first refusal, or none.
SplitRefusal CheckWorkFiles(const SplitTable& table, std::string_view sourceName);

/// Holds the work files that already exist, so another program's Split keeps off them while
/// this one writes their replacements; the refusal when another program got there first.
SplitRefusal HoldExistingWorkFiles(const SplitTable& table);

/// The refusal when the host would not put the work file of `texture` in place at the end of
/// a Split, for `reason`: the earlier work files are gone by then.
SplitRefusal WorkFileNotReplaced(const Line& texture, std::string_view reason);

}  // namespace qorvel
