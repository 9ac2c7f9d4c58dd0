#!/bin/bash
# Peak resident size of the program over a whole session on a generated brush: open, list,
# split, Save as, then the process's VmHWM from /proc/<pid>/status, read before Esc ends it.
# With --regroup, the peak resident size (/usr/bin/time's %M) of `--regroup=1 --output=OUT`
# on brushes of 8, 500 and 1008 textures instead, 1008 work files being the most the limit
# of 1024 open files leaves room for (Linux: the limit is set so for the runs).
# Target: at most 8 MiB (8192 kB), the same for every size and texture count.
# Usage: bench/memory.sh [--regroup] [PATH-TO-QORVEL [SIZE...]]
#        (default build/qorvel, sizes 10M 1G; with --regroup 1M 100M)
# The program runs in tmux at 80x25 (tests/e2e/lib.sh); the brush and the work files go to a
# temporary directory under ${TMPDIR:-/tmp} (about three times SIZE of free space is needed)
# and are removed at the end. The brush generator is built with the bench preset if missing.

root=$(cd "$(dirname "$0")/.." && pwd)

regroup=false
[[ ${1:-} == --regroup ]] && { regroup=true; shift; }
binary=${1:-build/qorvel}
(($# > 0)) && shift
sizes=("$@")
if ((${#sizes[@]} == 0)); then
  if $regroup; then sizes=(1M 100M); else sizes=(10M 1G); fi
fi
limit_kb=8192
E2E_TIMEOUT=${E2E_TIMEOUT:-300}

generator=$root/build-bench/bench/generate_brush
if [[ ! -x $generator ]]; then
  (cd "$root" && cmake --preset bench >/dev/null &&
    cmake --build --preset bench --target generate_brush >/dev/null) ||
    { echo "memory: cannot build the brush generator" >&2; exit 1; }
fi

# measure_regroups: the --regroup part, a line for each texture count and size.
measure_regroups() {
  local work status=0 size count peak verdict
  binary=$(realpath "$binary")
  work=$(mktemp -d "${TMPDIR:-/tmp}/qorvel-memory.XXXXXX") || exit 1
  trap 'rm -rf "$work"' EXIT
  ulimit -n 1024 || { echo "memory: cannot set the limit on open files to 1024" >&2; exit 1; }
  for count in 8 500 1008; do
    for size in "${sizes[@]}"; do
      "$generator" "$work/brush.t3d" "$size" "$count" >/dev/null ||
        { echo "memory: cannot generate the brush" >&2; exit 1; }
      peak=$(cd "$work" && /usr/bin/time -f %M "$binary" --regroup=1 --output=out.t3d \
        brush.t3d 2>&1 >/dev/null) || { echo "memory: the regroup failed: $peak" >&2; exit 1; }
      [[ $(stat -c %s "$work/out.t3d") == $(stat -c %s "$work/brush.t3d") ]] ||
        { echo "memory: out.t3d differs in size from brush.t3d" >&2; exit 1; }
      verdict=met
      ((peak <= limit_kb)) || { verdict="NOT MET"; status=1; }
      echo "--regroup, $count textures, brush $size: peak resident size $peak kB" \
        "(target <= $limit_kb kB) $verdict"
      rm -f "$work"/*.t3d
    done
  done
  exit $status
}

$regroup && measure_regroups

source "$root/tests/e2e/lib.sh"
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
