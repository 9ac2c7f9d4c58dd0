#pragma once

#include <string_view>

#include "platform/console.hpp"
#include "platform/host_name.hpp"
#include "shell/tool_state.hpp"

namespace qorvel {

// The commands of the two menus. Each runs to its end, writes its messages in the message
// area and blanks it before it returns (Change order leaves its instruction line).

/// "Open file": asks for a name and opens the source for reading.
void OpenSource(ToolState& state, Console& console);
/// Open file's steps after its prompt, for `name`: the refusals, the open and its messages.
void OpenNamedSource(ToolState& state, Console& console, const HostName& name);
/// "Close": closes the source and empties the texture table.
void CloseSource(ToolState& state, Console& console);
/// "List brush textures": fills the texture table from the source's headers.
void ListTextures(ToolState& state, Console& console);
/// "Split into separate files": writes each polygon into its texture's work file.
void SplitTextures(ToolState& state, Console& console);
/// The line ordering mode shows on the first message row while it lasts.
inline constexpr std::string_view kOrderingLine =
    "Ordering mode. PGUP - move up, PGDN - move down, ENTER - done.";
/// "Change order": enters ordering mode.
void BeginOrdering(ToolState& state, Console& console);
/// PgUp in ordering mode: the highlighted texture changes places with the one above.
void MoveTextureUp(ToolState& state);
/// PgDn in ordering mode: the highlighted texture changes places with the one below.
void MoveTextureDown(ToolState& state);
/// "Save (overwrite original)": recomposes the list over the source.
void SaveOverSource(ToolState& state, Console& console);
/// "Save as": recomposes the list into a file whose name the user types.
void SaveAs(ToolState& state, Console& console);
/// "Delete texture files": removes every *.tex file of the current directory.
void DeleteWorkFiles(ToolState& state, Console& console);

}  // namespace qorvel
