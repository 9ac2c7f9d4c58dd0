#!/usr/bin/env bash
# On a file system without nameless files that cannot remove an open file (bindfs over FUSE,
# which keeps such a file as ".fuse_hidden..." until its last close), a run leaves nothing
# beside the file it writes, nor in $TMPDIR there: not at its end, nor when SIGTERM or SIGHUP
# ends it. A run killed outright leaves its folder, and the next run beside it removes it.
# Usage: bash fuse_test.sh PATH-TO-QORVEL

set -u
BINARY=$(readlink -f "$1")
fail() { echo "fuse: $*" >&2; exit 1; }
skip() { echo "ok: skipped ($*)"; exit 0; }

[[ -c /dev/fuse ]] || skip "no /dev/fuse here: FUSE cannot be mounted"
command -v bindfs >/dev/null || fail "bindfs is not installed (packages bindfs and fuse3)"

DIR=$(mktemp -d "${TMPDIR:-/tmp}/qorvel-fuse.XXXXXX")
MOUNT=$DIR/mount
mkdir "$DIR/backing" "$MOUNT" "$DIR/config"
trap 'cd /; fusermount3 -u "$MOUNT" 2>/dev/null || umount "$MOUNT" 2>/dev/null; rm -rf "$DIR"' EXIT
# A sandbox may hand out /dev/fuse yet refuse the mount itself; the unit tests' simulated
# file system then carries the promise alone.
bindfs --no-allow-other "$DIR/backing" "$MOUNT" 2>"$DIR/bindfs.err" ||
  skip "bindfs cannot mount here: $(cat "$DIR/bindfs.err")"
export XDG_CONFIG_HOME=$DIR/config
cd "$MOUNT" || exit 1

polygon() { printf '   Begin Polygon Texture=%s\r\n      Origin   +%s.0,+0.0,+0.0\r\n   End Polygon\r\n' "$1" "$2"; }
{ printf 'Begin PolyList\r\n'; polygon A 1; polygon B 2; printf 'End PolyList\r\n'; } >small.t3d
# Long enough to be caught while it runs.
awk 'BEGIN {
  printf "Begin PolyList\r\n"
  for (i = 0; i < 400000; i++) {
    printf "   Begin Polygon Texture=%s\r\n", substr("ABCD", i % 4 + 1, 1)
    printf "      Origin   +%05d.000000,+00000.000000,+00000.000000\r\n", i % 99999
    printf "   End Polygon\r\n"
  }
  printf "End PolyList\r\n"
}' >big.t3d
FILES="big.t3d small.t3d"

# The entries of the mounted folder beyond the brushes, once the file system has let go of
# files closed at the end (a second at most).
leftovers() {
  local left
  for _ in $(seq 50); do
    left=$(ls -A | grep -vxF -e big.t3d -e small.t3d -e out.t3d -e tmp)
    [[ -z $left && -z $(ls -A tmp 2>/dev/null) ]] && return
    sleep 0.02
  done
  echo "$left" "$(ls -A tmp 2>/dev/null)"
}

out=$(printf 'x' | "$BINARY" --regroup=B small.t3d 2>&1) || fail "--regroup: $out"
[[ -z $(leftovers) ]] || fail "--regroup in place left: $(leftovers)"
echo old >out.t3d
out=$("$BINARY" --regroup=B --output=out.t3d small.t3d 2>&1) || fail "--output: $out"
[[ -z $(leftovers) ]] || fail "--output left: $(leftovers)"
rm out.t3d
mkdir tmp
listed=$(TMPDIR=$MOUNT/tmp "$BINARY" --list - <small.t3d 2>&1) || fail "--list -: $listed"
[[ $listed == $'1. B\n2. A' ]] || fail "--list -: $listed"
out=$(TMPDIR=$MOUNT/tmp "$BINARY" --regroup=A - <small.t3d 2>&1 >/dev/null) ||
  fail "--regroup -: $out"
[[ -z $(leftovers) ]] || fail "with TMPDIR here: $(leftovers)"
echo "ok: runs to their end"

# Waits until the run `pid` has made its private folder.
wait_for_folder() {
  for _ in $(seq 500); do
    compgen -G '.qorvel-*' >/dev/null && return
    kill -0 "$1" 2>/dev/null || fail "$2: the run ended before it made its folder"
    sleep 0.01
  done
  fail "$2: no private folder after 5 s"
}

cp big.t3d "$DIR/big"
for signal in TERM HUP; do
  "$BINARY" --regroup=D big.t3d 2>/dev/null &
  pid=$!
  wait_for_folder $pid "SIG$signal"
  kill -s $signal $pid
  wait $pid
  code=$?
  ((code == 128 + $(kill -l $signal))) || fail "SIG$signal: exit code $code"
  [[ -z $(leftovers) ]] || fail "SIG$signal left: $(leftovers)"
  cmp -s big.t3d "$DIR/big" || fail "SIG$signal: the brush changed"
  echo "ok: SIG$signal"
done

"$BINARY" --regroup=D big.t3d 2>/dev/null &
pid=$!
wait_for_folder $pid SIGKILL
kill -s KILL $pid
wait $pid
compgen -G '.qorvel-*' >/dev/null || fail "SIGKILL: no folder left to remove"
out=$("$BINARY" --regroup=B small.t3d 2>&1) || fail "the run after SIGKILL: $out"
[[ -z $(leftovers) ]] || fail "the run after SIGKILL left: $(leftovers)"
echo "ok: a killed run's folder goes at the next run"
echo "ok"
