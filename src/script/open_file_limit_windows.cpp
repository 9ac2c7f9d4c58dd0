#include <algorithm>

#include "platform/file.hpp"
#include "script/open_file_limit.hpp"

namespace qorvel::script {

namespace {

/// The handles one process may hold: the work files are kernel file handles, not C runtime
/// files, so the runtime's own limit on open files does not apply to them.
constexpr long kHandlesOfAProcess = 1L << 24;

}  // namespace

long WorkFileLimit(long) {
  return std::min(kHandlesOfAProcess, hostfile::HoldCapacity()) - kFilesOfTheRun;
}

}  // namespace qorvel::script
