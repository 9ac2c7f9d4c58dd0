#!/usr/bin/env bash
# --list and --regroup as a script runs them: no terminal, no console profile, nothing left
# behind when a write fails past the file-size limit or a signal ends the run.
# Usage: bash script_options_test.sh PATH-TO-QORVEL

set -u
BINARY=$(readlink -f "$1")
DIR=$(mktemp -d "${TMPDIR:-/tmp}/qorvel-script.XXXXXX")
trap 'rm -rf "$DIR"' EXIT
export XDG_CONFIG_HOME=$DIR/config
mkdir -p "$DIR/work" "$XDG_CONFIG_HOME"
cd "$DIR/work" || exit 1

fail() { echo "script_options: $*" >&2; exit 1; }

# A brush of `copies` times three polygons (textures A, B, A), made by doubling.
make_brush() {
  local name=$1 doublings=$2
  printf '   Begin Polygon Texture=A Flags=32\r\n      Origin   +00001.0,+0.0,+0.0\r\n   End Polygon\r\n   Begin Polygon Texture=B\r\n      Origin   +00002.0,+0.0,+0.0\r\n   End Polygon\r\n' > body
  for ((i = 0; i < doublings; i++)); do cat body body > body2 && mv body2 body; done
  { printf 'Begin PolyList\r\n'; cat body; printf 'End PolyList\r\n'; } > "$name"
  rm -f body
}

only_brush_left() {
  local entries
  entries=$(ls -A)
  [[ $entries == "brush.t3d" ]] || fail "$1: the folder holds: $entries"
}

make_brush brush.t3d 4
cp brush.t3d original.t3d

# --- --list: the table on standard output, stdin and stdout no terminal -----------------
out=$("$BINARY" --list brush.t3d </dev/null 2>&1) || fail "--list: exit code $?"
[[ $out == $'1. A\n2. B' ]] || fail "--list printed: $out"
[[ -z $(ls -A "$XDG_CONFIG_HOME") ]] || fail "--list touched the console profile"

# --- --regroup: nothing on standard output, the file regrouped ---------------------------
out=$("$BINARY" --regroup=B brush.t3d </dev/null 2>&1) || fail "--regroup: exit code $?"
[[ -z $out ]] || fail "--regroup printed: $out"
head -c 60 brush.t3d | grep -q 'Texture=B' || fail "--regroup did not put B first"
rm original.t3d
only_brush_left "--regroup"

# --- A brush that would lose lines: refused, unless --lossy -------------------------------
make_brush brush.t3d 1
printf 'End Brush\r\n' >> brush.t3d
cp brush.t3d "$DIR/original.t3d"
lost="qorvel: brush.t3d: 1 line after the end-of-list line would be lost (first: line 15)"
was_lost="qorvel: brush.t3d: warning: 1 line after the end-of-list line was lost (first: line 15)"
out=$("$BINARY" --regroup=B brush.t3d 2>&1 </dev/null)
code=$?
[[ $code == 1 && $out == "$lost" ]] || fail "lossy brush: exit code $code ($out)"
cmp -s brush.t3d "$DIR/original.t3d" || fail "lossy brush: the brush changed"
only_brush_left "lossy brush"
out=$("$BINARY" --regroup=B --lossy brush.t3d 2>&1 </dev/null)
code=$?
[[ $code == 0 && $out == "$was_lost" ]] || fail "--lossy: exit code $code ($out)"
head -c 60 brush.t3d | grep -q 'Texture=B' || fail "--lossy did not put B first"
only_brush_left "--lossy"

# --- A file-size limit: a write error, exit 1, the file as it was ------------------------
make_brush brush.t3d 12
cp brush.t3d "$DIR/original.t3d"
out=$(ulimit -f 200; "$BINARY" --regroup=B brush.t3d 2>&1 </dev/null)
code=$?
[[ $code == 1 ]] || fail "file-size limit: exit code $code ($out)"
[[ $out == "qorvel: brush.t3d: "*"(File too large)" ]] || fail "file-size limit: $out"
cmp -s brush.t3d "$DIR/original.t3d" || fail "file-size limit: the brush changed"
only_brush_left "file-size limit"

# True once process $1 has work files: files without names that it holds, or files in a
# work folder.
has_work_files() {
  local fd
  compgen -G '.qorvel-*/*' >/dev/null && return 0
  for fd in /proc/"$1"/fd/*; do
    [[ $(readlink "$fd" 2>/dev/null) == *" (deleted)" ]] && return 0
  done
  return 1
}

# Starts `--regroup=B brush.t3d` in the background, sets $pid, and waits until it has work
# files (five seconds at most).
start_regroup() {
  "$BINARY" --regroup=B brush.t3d </dev/null &
  pid=$!
  for ((i = 0; i < 500; i++)); do
    has_work_files "$pid" && break
    sleep 0.01
  done
}

# --- Script runs at once on one brush: a --list reads beside a --regroup, and of two
# --regroup runs each writes a whole result or refuses the brush the other one replaced ----
make_brush brush.t3d 17
cp brush.t3d "$DIR/original.t3d"
"$BINARY" --regroup=B --output="$DIR/regrouped.t3d" brush.t3d </dev/null || fail "reference regroup"
changed="qorvel: brush.t3d: changed while it was regrouped; nothing was written"
start_regroup
out=$("$BINARY" --list brush.t3d </dev/null 2>&1) || fail "--list during --regroup: $out"
[[ $out == $'1. A\n2. B' || $out == $'1. B\n2. A' ]] || fail "--list during --regroup: $out"
wait "$pid" || fail "--regroup beside a --list: exit code $?"
cmp -s brush.t3d "$DIR/regrouped.t3d" || fail "--regroup beside a --list: not the regrouped brush"
for round in 1 2 3; do
  cp "$DIR/original.t3d" brush.t3d
  "$BINARY" --regroup=B brush.t3d </dev/null 2>"$DIR/first.err" &
  first=$!
  "$BINARY" --regroup=B brush.t3d </dev/null 2>"$DIR/second.err" &
  second=$!
  for run in first second; do
    wait "${!run}"
    code=$?
    said=$(<"$DIR/$run.err")
    [[ ($code == 0 && -z $said) || ($code == 1 && $said == "$changed") ]] ||
      fail "two --regroup runs, round $round: the $run ended with $code ($said)"
  done
  cmp -s brush.t3d "$DIR/regrouped.t3d" || fail "two --regroup runs, round $round: a mixed result"
  only_brush_left "two --regroup runs"
done
echo "ok: script runs at once"

# --- A signal during the run ends it and leaves nothing behind, SIGKILL too: the work
# files have no names (a background job ignores SIGINT, so it is left out) ----------------
make_brush brush.t3d 21
cp brush.t3d "$DIR/original.t3d"
for signal in TERM HUP USR1 KILL; do
  start_regroup
  has_work_files "$pid" || fail "SIG$signal: the run made no work files"
  sleep 0.2
  kill -s "$signal" "$pid"
  wait "$pid"
  code=$?
  [[ $code == $((128 + $(kill -l "$signal"))) ]] || fail "SIG$signal: exit code $code"
  cmp -s brush.t3d "$DIR/original.t3d" || fail "SIG$signal: the brush changed"
  only_brush_left "SIG$signal"
  echo "ok: SIG$signal"
done
[[ -z $(ls -A "$XDG_CONFIG_HOME") ]] || fail "a run touched the console profile"
echo "ok: script options"
