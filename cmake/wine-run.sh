#!/bin/sh
# Runs a Windows program under wine in a private wine prefix, with wine's own debug output
# off and without a display: wine-run.sh <wine prefix> <program.exe> [arguments...]
# The prefix is created quietly on first use; parallel runs wait for that under a lock.
set -e

if [ $# -lt 2 ]; then
  echo "usage: wine-run.sh <wine prefix> <program.exe> [arguments...]" >&2
  exit 2
fi

WINEPREFIX=$(realpath -m "$1")
shift
export WINEPREFIX
export WINEDEBUG=-all
export WINEARCH=win64
# No X server: console programs need none. No prompts to install Mono or Gecko.
export DISPLAY=
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      wineboot -i >/dev/null 2>&1 || true
      wineserver -w
    fi
  ) 9>"$WINEPREFIX.lock"
fi

exec wine "$@"
