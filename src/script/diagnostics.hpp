#pragma once

#include <string>
#include <string_view>

// What the script front end tells its caller: the exit code, and one line on standard
// error for anything that went wrong. Standard output carries only what was asked for.

namespace qorvel {
class LineFile;
struct SplitLosses;
}  // namespace qorvel

namespace qorvel::script {

/// Exit codes of `--list` and `--regroup`.
inline constexpr int kExitSuccess = 0;
/// A file error, or a brush that cannot be regrouped.
inline constexpr int kExitFailure = 1;
/// A usage error: an unknown option, a bad ORDER, a name too long.
inline constexpr int kExitUsage = 2;

/// Appends `text` (a name or argument the user gave) so that it shows as typed yet cannot
/// act on a terminal: valid UTF-8 is kept, and the C0 and C1 control characters, DEL and
/// bytes that are not UTF-8 are written `\xNN`. (A backslash stays, as in a Windows path.)
void AppendMessageText(std::string& out, std::string_view text);

/// `text` in double quotes, as AppendMessageText writes it.
std::string QuotedText(std::string_view text);

/// "qorvel: FILE: WHAT (WHY)" and a line feed; FILE as AppendMessageText writes it.
std::string FileErrorLine(std::string_view file, std::string_view what, std::string_view why);

/// "qorvel: MESSAGE" and a line feed, for a usage error or a note that names no file.
std::string ErrorLine(std::string_view message);

/// "qorvel: FILE: --regroup: REASON" and a line feed: ORDER refused for FILE's table.
std::string OrderErrorLine(std::string_view file, std::string_view reason);

/// One line per kind of loss counted in `losses`, "qorvel: FILE: 12 lines outside the
/// polygon list would be lost (first: line 1)" and the like; empty when nothing is lost.
std::string SplitLossLines(std::string_view file, const SplitLosses& losses);

/// The same losses once written anyway, as warnings: "qorvel: FILE: warning: 12 lines
/// outside the polygon list were lost (first: line 1)".
std::string SplitLossWarnings(std::string_view file, const SplitLosses& losses);

/// Why a file with no polygon header can be neither listed nor regrouped.
inline constexpr std::string_view kNoTexturesReason =
    "no textures: not a T3D polygon list, or empty";

/// What a LineFile result code means, for the WHY of a FileErrorLine where no host call
/// gave words of its own.
std::string ResultCodeReason(int code);

/// Why `file` failed with `code`, for the WHY of a FileErrorLine: the host's words where it
/// gave them, else the code's meaning.
std::string FileFailureReason(const LineFile& file, int code);

/// Writes `line` to standard error in one call, so lines of parallel runs do not mix.
void WriteToStandardError(std::string_view line);

}  // namespace qorvel::script
