#pragma once

#include <functional>

// Test seam of --regroup: a call made once the regrouped list is complete, right before
// FILE's identity is checked and the new file takes its target's place, so that a test can
// act between the reading and the commit. None unless a test sets one.

namespace qorvel::script {

/// Makes `call` the one made before each commit of a regroup; an empty one makes none.
void SetBeforeRegroupCommit(std::function<void()> call);

}  // namespace qorvel::script
