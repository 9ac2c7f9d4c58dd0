#pragma once

// How many work files a `--regroup` run may hold open at once: one per texture, all open
// from Split to Save, beside the files the run needs for itself.

namespace qorvel::script {

/// Files the run holds beside its work files: the standard streams, the source, the target
/// and the new file that replaces it, the private folder, and a margin for the host's own.
inline constexpr long kFilesOfTheRun = 16;

/// The most work files this process can open now, raising the host's soft limit on open
/// files to its hard limit first where the host has one and `wanted` needs it, and within
/// the files the program can hold at once. Never below 0.
long WorkFileLimit(long wanted);

}  // namespace qorvel::script
