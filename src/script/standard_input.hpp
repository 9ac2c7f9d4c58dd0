#pragma once

#include <string>
#include <string_view>

#include "script/script_commands.hpp"

// Standard input and output as FILE and OUT of the script options. Standard input is read
// once, into a temporary file that then stands in for FILE: --regroup reads FILE twice, and
// a pipe can be read only once.

namespace qorvel {
class LineFile;
}  // namespace qorvel

namespace qorvel::script {

/// What FILE or OUT is on the command line to name standard input or output ("./-" names a
/// file called "-"). Messages name the stream so too.
inline constexpr std::string_view kStandardStreamName = "-";

/// FILE or OUT as the standard stream.
ArgumentFile StandardStreamFile();

/// The temporary folder ($TMPDIR, else /tmp on POSIX), as the place that the copy of
/// standard input and the work files of a run with a standard stream stand in: its path,
/// ending in a folder separator, both as typed and as the host takes it.
ArgumentFile TemporaryFolderPlace();

/// Copies all of standard input into `copy`, a new file in the temporary folder that no
/// other program reaches and that goes when the run ends (without a name where the host
/// makes such files, else in a private folder there), and leaves it open for reading at its
/// first line. Empty on success, else the error line, which names `file`.
std::string CopyStandardInput(const ArgumentFile& file, LineFile& copy);

/// The name a named copy of standard input has in the private folder: no work file's name
/// (they all end in ".tex").
inline constexpr std::string_view kNamedCopy = "standard-input";

}  // namespace qorvel::script
