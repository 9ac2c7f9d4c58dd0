#!/bin/bash
# --regroup of standard input to standard output, redirected from and to files and through
# pipes, beside --regroup of a file into a new file, on a generated brush: the seconds and
# peak resident size (VmHWM) of each, and what the redirected run costs beyond the file run
# set beside a copy of the brush into $TMPDIR and its removal, which is all it should cost
# (standard input is copied there once, and the copy's blocks are freed at the end). The
# piped run pays for the pipes besides, as `cat | cat` does. Medians of RUNS runs.
# Target: at most 8 MiB (8192 kB) for every run.
# Usage: bench/standard_streams.sh [PATH-TO-QORVEL [SIZE [RUNS]]]   (default build/qorvel, 1G, 3)
# The brush, the copies and the results go to a temporary directory under ${TMPDIR:-/tmp}
# (about four times SIZE of free space is needed) and are removed at the end. The brush
# generator is built with the bench preset if missing.

set -u
root=$(cd "$(dirname "$0")/.." && pwd)
binary=$(readlink -f "${1:-$root/build/qorvel}")
size=${2:-1G}
runs=${3:-3}
limit_kb=8192

generator=$root/build-bench/bench/generate_brush
if [[ ! -x $generator ]]; then
  (cd "$root" && cmake --preset bench >/dev/null &&
    cmake --build --preset bench --target generate_brush >/dev/null) ||
    { echo "standard_streams: cannot build the brush generator" >&2; exit 1; }
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/qorvel-streams.XXXXXX")
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/tmp"
"$generator" "$dir/brush.t3d" "$size" >/dev/null || exit 1

# timed NAME COMMAND: appends "SECONDS KB" of one run of the shell COMMAND to $dir/NAME.
timed() {
  rm -f "$dir/out.t3d" "$dir/tmp/copy"
  sync
  TMPDIR=$dir/tmp /usr/bin/time -f "%e %M" -o "$dir/time" bash -c "$2" || exit 1
  cat "$dir/time" >>"$dir/$1"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for ((run = 0; run < runs; run++)); do
  timed file "'$binary' --regroup=2,1 --output='$dir/out.t3d' '$dir/brush.t3d'"
  timed redirect "'$binary' --regroup=2,1 - <'$dir/brush.t3d' >'$dir/out.t3d'"
  timed pipe "cat '$dir/brush.t3d' | '$binary' --regroup=2,1 - | cat >'$dir/out.t3d'"
  timed copy "cat '$dir/brush.t3d' >'$dir/tmp/copy' && rm '$dir/tmp/copy'"
done

status=0
for name in file redirect pipe; do
  seconds=$(cut -d' ' -f1 "$dir/$name" | median)
  peak=$(cut -d' ' -f2 "$dir/$name" | sort -n | tail -1)
  verdict=met
  ((peak <= limit_kb)) || { verdict="NOT MET"; status=1; }
  printf '%-8s %s: %6.2f s, peak resident size %d kB (target <= %d kB) %s\n' \
    "$name" "$size" "$seconds" "$peak" "$limit_kb" "$verdict"
done
file=$(cut -d' ' -f1 "$dir/file" | median)
redirect=$(cut -d' ' -f1 "$dir/redirect" | median)
copy=$(cut -d' ' -f1 "$dir/copy" | median)
printf 'redirect beyond file: %.2f s; a copy of the brush into $TMPDIR, removed: %.2f s\n' \
  "$(echo "$redirect - $file" | bc -l)" "$copy"
exit $status
