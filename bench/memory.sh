#!/bin/bash
# Peak resident size of the program over a whole session on a generated brush: open, list,
# split, Save as, then the process's VmHWM from /proc/<pid>/status, read before Esc ends it.
# Target: at most 8 MiB (8192 kB), the same for every size.
# Usage: bench/memory.sh [PATH-TO-QORVEL [SIZE...]]   (default build/qorvel, sizes 10M 1G)
# The program runs in tmux at 80x25 (tests/e2e/lib.sh); the brush and the work files go to a
# temporary directory under ${TMPDIR:-/tmp} (about three times SIZE of free space is needed)
# and are removed at the end. The brush generator is built with the bench preset if missing.

root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tests/e2e/lib.sh"

binary=${1:-build/qorvel}
(($# > 0)) && shift
sizes=("$@")
((${#sizes[@]} > 0)) || sizes=(10M 1G)
limit_kb=8192
E2E_TIMEOUT=${E2E_TIMEOUT:-300}

generator=$root/build-bench/bench/generate_brush
if [[ ! -x $generator ]]; then
  (cd "$root" && cmake --preset bench >/dev/null &&
    cmake --build --preset bench --target generate_brush >/dev/null) ||
    { echo "memory: cannot build the brush generator" >&2; exit 1; }
fi

e2e_setup "$binary"

# measure SIZE: sets $peak_kb to VmHWM after a whole session on a brush of SIZE.
measure() {
  local size=$1 pid
  rm -f "$E2E_WORK"/*.tex "$E2E_WORK"/*.t3d
  "$generator" "$E2E_WORK/brush.t3d" "$size" >/dev/null || e2e_fail "cannot generate the brush"
  e2e_start
  e2e_wait_for "Textures list:"
  e2e_send Enter                              # Open file (entry 1)
  e2e_wait_for "File name:"
  e2e_send -l brush.t3d
  e2e_send Enter
  e2e_wait_for "Source: brush.t3d"
  e2e_send Down Down Down Down Enter          # List brush textures (entry 5)
  e2e_wait_for "Total: 8"
  e2e_send Down Enter                         # Split into separate files (entry 6)
  e2e_wait_for "QORVEL is assigning output files."
  e2e_wait_gone "QORVEL is assigning output files."
  e2e_send Up Up Enter                        # Save as (entry 4)
  e2e_wait_for "File name (NOTE"
  e2e_send -l saved.t3d
  e2e_send Enter
  e2e_wait_for "File is open, storing..."
  e2e_wait_gone "File is open, storing..."
  pid=$(e2e_program_pid)
  peak_kb=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status")
  [[ -n $peak_kb ]] || e2e_fail "no VmHWM for process $pid"
  e2e_send Escape
  e2e_expect_exit_code 0
  # The saved list holds the brush's polygons regrouped: the same number of bytes.
  [[ $(stat -c %s "$E2E_WORK/saved.t3d") == $(stat -c %s "$E2E_WORK/brush.t3d") ]] ||
    e2e_fail "saved.t3d differs in size from brush.t3d"
  rm -f "$E2E_WORK"/*.tex "$E2E_WORK"/*.t3d
}

status=0
for size in "${sizes[@]}"; do
  measure "$size"
  verdict=met
  ((peak_kb <= limit_kb)) || { verdict="NOT MET"; status=1; }
  echo "brush $size: peak resident size (VmHWM) $peak_kb kB (target <= $limit_kb kB) $verdict"
done
exit $status
