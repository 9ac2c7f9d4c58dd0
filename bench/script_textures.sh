#!/bin/bash
# Speed and peak memory of `--regroup` on generated brushes of 8, 12 and 100 textures (or
# the counts given): the seconds per GiB of a regroup into a new file, median of RUNS, beside
# cp of the same brush, the run's user and system CPU seconds (medians) and its peak
# resident size (kB, the largest of the runs).
# Usage: bench/script_textures.sh [PATH-TO-QORVEL [SIZE [RUNS [TEXTURES...]]]]
#        (default build/qorvel, 256M, 3 runs, 8 12 100 textures)
# The brushes and outputs go to a temporary directory under ${TMPDIR:-/tmp} (about three
# times SIZE of free space) and are removed at the end. Every output is removed and the disk
# synced before each timed run. The brush generator is built with the bench preset if missing.

set -u
root=$(cd "$(dirname "$0")/.." && pwd)
binary=$(realpath "${1:-build/qorvel}")
size=${2:-256M}
runs=${3:-3}
shift $(($# < 3 ? $# : 3))
counts=("$@")
((${#counts[@]} > 0)) || counts=(8 12 100)

generator=$root/build-bench/bench/generate_brush
if [[ ! -x $generator ]]; then
  (cd "$root" && cmake --preset bench >/dev/null &&
    cmake --build --preset bench --target generate_brush >/dev/null) ||
    { echo "script_textures: cannot build the brush generator" >&2; exit 1; }
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/qorvel-textures.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# timed COMMAND...: prints "seconds peak_kB user_s system_s" of one run, from a clean, synced disk.
timed() {
  rm -f out.t3d copy.t3d
  sync
  /usr/bin/time -f "%e %M %U %S" -o time.txt "$@" >/dev/null || { echo "failed: $*" >&2; exit 1; }
  cat time.txt
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%-9s %-6s %8s %10s %6s %8s %8s %8s\n' textures size "cp s" "regroup s" ratio "user s" "sys s" "peak kB"
for count in "${counts[@]}"; do
  "$generator" brush.t3d "$size" "$count" >/dev/null || exit 1
  cp_times=() regroup_times=() peaks=() users=() systems=()
  for ((run = 0; run < runs; ++run)); do
    read -r seconds _ < <(timed cp brush.t3d copy.t3d)
    cp_times+=("$seconds")
    read -r seconds peak user system < <(timed "$binary" --regroup="$count" --output=out.t3d brush.t3d)
    regroup_times+=("$seconds")
    peaks+=("$peak")
    users+=("$user")
    systems+=("$system")
  done
  cp_s=$(printf '%s\n' "${cp_times[@]}" | median)
  regroup_s=$(printf '%s\n' "${regroup_times[@]}" | median)
  user_s=$(printf '%s\n' "${users[@]}" | median)
  system_s=$(printf '%s\n' "${systems[@]}" | median)
  peak=$(printf '%s\n' "${peaks[@]}" | sort -n | tail -1)
  ratio=$(awk -v a="$regroup_s" -v b="$cp_s" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  printf '%-9s %-6s %8s %10s %6s %8s %8s %8s\n' "$count" "$size" "$cp_s" "$regroup_s" "$ratio" \
    "$user_s" "$system_s" "$peak"
done
