#pragma once

#include <string_view>

#include "brush/brush_session.hpp"
#include "platform/console/console.hpp"
#include "platform/host_name.hpp"
#include "shell/screen/main_screen.hpp"

namespace qorvel {

// The commands of the two menus. Each runs to its end, writes its messages in the message
// area and blanks it before it returns (Change order leaves its instruction line).

/// "Open file": asks for a name, typed into `typedName`, and opens the source for reading.
void OpenSource(BrushSession& session, Line& typedName, Console& console);
/// Open file's steps after its prompt, for `name`: the refusals, the open and its messages.
void OpenNamedSource(BrushSession& session, Console& console, const HostName& name);
/// Open file's refusal of a name that leads to no file it can read; the other commands give
/// it too where the open source's name no longer leads to it.
void RefuseInaccessibleSource(Console& console);
/// "Close": closes the source and empties the texture table.
void CloseSource(BrushSession& session, Console& console);
/// "List brush textures": fills the texture table from the source's headers.
void ListTextures(BrushSession& session, Console& console);
/// "Split into separate files": writes each polygon into its texture's work file.
void SplitTextures(BrushSession& session, Console& console);
/// The line ordering mode shows on the first message row while it lasts.
inline constexpr std::string_view kOrderingLine =
    "Ordering mode. PGUP - move up, PGDN - move down, ENTER - done.";
/// "Change order": enters ordering mode, with a listed texture row highlighted.
void BeginOrdering(const BrushSession& session, MenuState& menu, Console& console);
/// PgUp in ordering mode: the highlighted texture changes places with the one above, and the
/// highlight goes with it.
void MoveTextureUp(BrushSession& session, MenuState& menu);
/// PgDn in ordering mode: the highlighted texture changes places with the one below, and the
/// highlight goes with it.
void MoveTextureDown(BrushSession& session, MenuState& menu);
/// "Save (overwrite original)": recomposes the list over the source.
void SaveOverSource(BrushSession& session, Console& console);
/// "Save as": recomposes the list into a file whose name the user types into `typedName`.
void SaveAs(BrushSession& session, Line& typedName, Console& console);
/// "Delete texture files": removes the *.tex files of the current directory that can be work
/// files (empty, or a polygon header first) and no other program holds, and says what stays.
void DeleteWorkFiles(Console& console);

}  // namespace qorvel
