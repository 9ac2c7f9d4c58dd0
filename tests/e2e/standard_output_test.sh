#!/usr/bin/env bash
# Standard output that cannot take the program's answer: a full device or a closed standard
# output is a write error (one line on standard error, exit 1); a pipe whose reader has gone
# ends the program by SIGPIPE, without a word.
# Usage: bash standard_output_test.sh PATH-TO-QORVEL

set -u
BINARY=$(readlink -f "$1")
DIR=$(mktemp -d "${TMPDIR:-/tmp}/qorvel-stdout.XXXXXX")
trap 'rm -rf "$DIR"' EXIT
export XDG_CONFIG_HOME=$DIR/config
mkdir -p "$DIR/work" "$XDG_CONFIG_HOME"
cd "$DIR/work" || exit 1

fail() { echo "standard_output: $*" >&2; exit 1; }

printf 'Begin PolyList\r\n   Begin Polygon Texture=A\r\n   End Polygon\r\nEnd PolyList\r\n' > brush.t3d
commands=("--list brush.t3d" "--regroup=A --output=- brush.t3d" "--help" "--version")

# --- A full device and a closed standard output --------------------------------------
for command in "${commands[@]}"; do
  read -ra arguments <<< "$command"
  for where in full closed; do
    case $where in
      full) message=$("$BINARY" "${arguments[@]}" 2>&1 >/dev/full); code=$? ;;
      closed) message=$("$BINARY" "${arguments[@]}" 2>&1 >&-); code=$? ;;
    esac
    case $where in
      full) reason="No space left on device" ;;
      closed) reason="Bad file descriptor" ;;
    esac
    [[ $code == 1 ]] || fail "$command, $where: exit code $code ($message)"
    [[ $message == "qorvel: write error ($reason)" ]] || fail "$command, $where: $message"
  done
done

# A closed standard output takes no file's place: the brush is not opened as it, and a run
# that writes nothing there has nothing to report.
cp brush.t3d original.t3d
message=$("$BINARY" --regroup=A brush.t3d 2>&1 >&-) || fail "--regroup, closed: exit code $?"
[[ -z $message ]] || fail "--regroup, closed: $message"
cmp -s brush.t3d original.t3d || fail "--regroup, closed: the brush changed"

# --- A pipe whose reader has gone: death by SIGPIPE, nothing on standard error ---------
# SIGPIPE at its default action, whatever the caller of this script set it to.
default_pipe=()
env --default-signal=PIPE true 2>/dev/null && default_pipe=(env --default-signal=PIPE)
for command in "${commands[@]}"; do
  read -ra arguments <<< "$command"
  { sleep 0.3; "${default_pipe[@]}" "$BINARY" "${arguments[@]}" 2>"$DIR/error"; } | true
  code=${PIPESTATUS[0]}
  [[ $code == 141 ]] || fail "$command, closed pipe: exit code $code"
  [[ ! -s $DIR/error ]] || fail "$command, closed pipe: $(cat "$DIR/error")"
done

# --- And a standard output that takes it all ---------------------------------------
for command in "${commands[@]}"; do
  read -ra arguments <<< "$command"
  "$BINARY" "${arguments[@]}" >"$DIR/out" 2>"$DIR/error" || fail "$command: exit code $?"
  [[ -s $DIR/out && ! -s $DIR/error ]] || fail "$command: $(cat "$DIR/error")"
done
echo "ok: standard output"
