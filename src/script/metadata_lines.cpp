/*
 * Turns the record of what a replaced file did not keep into notes, one AppendNote call per part.
 * An empty text or a false flag in the record means that there is nothing to say about that part,
 * so a full carry-over gives an empty string.
 */
#include "script/metadata_lines.hpp"

#include "platform/program_name.hpp"
#include "script/diagnostics.hpp"

namespace qorvel::script {

namespace {

/// "qorvel: FILE: " followed by each of `parts`, AppendMessageText writing the odd ones
/// (the host's names), and a line feed.
template <std::size_t N>
void AppendNote(std::string& out, std::string_view file, const std::string_view (&parts)[N]) {
  out += kProgramName;
  out += ": ";
  AppendMessageText(out, file);
  out += ": ";
  for (std::size_t i = 0; i < N; ++i) {
    // Callers must alternate fixed wording and host text, wording first: in the owner's note,
    // parts 1 and 3 are the names and get escaped, while parts 0 and 2 go out unchanged.
    if (i % 2 == 0) {
      out += parts[i];
    } else {
      AppendMessageText(out, parts[i]);
    }
  }
  out += '\n';
}

}  // namespace

std::string NotCarriedLines(std::string_view file, const hostfile::NotCarried& notCarried) {
  std::string lines;
  if (notCarried.owner[0] != '\0') {
    AppendNote(lines, file, {"now owned by ", notCarried.newOwner, ", not ", notCarried.owner});
  }
  if (notCarried.group[0] != '\0') {
    AppendNote(lines, file, {"now in group ", notCarried.newGroup, ", not ", notCarried.group});
  }
  if (notCarried.accessAcl) AppendNote(lines, file, {"now without its access ACL"});
  if (notCarried.attributes[0] != '\0') {
    AppendNote(lines, file, {"now without extended attributes ", notCarried.attributes});
  }
  if (notCarried.flags[0] != '\0') {
    AppendNote(lines, file, {"now without the inode flags lsattr shows as ", notCarried.flags});
  }
  return lines;
}

}  // namespace qorvel::script
