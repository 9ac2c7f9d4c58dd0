#include <sys/resource.h>

#include <algorithm>
#include <limits>

#include "platform/file.hpp"
#include "script/open_file_limit.hpp"

namespace qorvel::script {

namespace {

long Usable(rlim_t limit) {
  if (limit == RLIM_INFINITY) return std::numeric_limits<long>::max();
  return static_cast<long>(std::min<rlim_t>(limit, std::numeric_limits<long>::max()));
}

}  // namespace

// The soft limit is what an open meets; the hard one is as far as an unprivileged process
// may raise it, which many tools do at start. It is raised only for a brush that needs it.
// The program's own table of held files bounds it too.
long WorkFileLimit(long wanted) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (Usable(limit.rlim_cur) - kFilesOfTheRun < wanted && limit.rlim_cur != limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  const long files = std::min(Usable(limit.rlim_cur), hostfile::HoldCapacity());
  return std::max(0L, files - kFilesOfTheRun);
}

}  // namespace qorvel::script
