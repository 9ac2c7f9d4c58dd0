#!/usr/bin/env bash
# qorvel.exe under wine keeps the Unix permissions of the files it replaces, where the new
# file's access list is the old one's: --regroup over FILE and --output over an existing OUT
# leave a 0644 file 0644 (wine turns an access list that is set into permissions of its own,
# 0775, so an equal one must not be set).
# Usage: bash wine_file_modes.sh <qorvel.exe> <wine prefix>
# Registered by the windows build, not picked up by the native one (no _test.sh suffix).
set -euo pipefail

exe=$(realpath "$1")
prefix=$(realpath -m "$2")
wine_run=$(dirname "$(realpath "$0")")/../../cmake/wine-run.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
umask 022

polygon() {
  printf '   Begin Polygon Texture=%s Flags=32\r\n      Origin   +0000%s.000000,+00000.000000,+00000.000000\r\n   End Polygon\r\n' "$1" "$2"
}
brush() { printf 'Begin PolyList\r\n%s%s%sEnd PolyList\r\n' "$(polygon A 1)" "$(polygon B 2)" "$(polygon A 3)"; }

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

check_mode() { # file mode what
  local mode
  mode=$(stat -c %a "$1")
  [[ $mode == "$2" ]] || fail "$3: $1 is $mode, was $2"
}

for mode in 644; do
  brush >brush.t3d
  brush >out.t3d
  chmod "$mode" brush.t3d out.t3d
  "$wine_run" "$prefix" "$exe" --regroup=B brush.t3d || fail "--regroup in place ended with $?"
  grep -q 'Texture=B' brush.t3d || fail "brush.t3d was not regrouped"
  [[ $(head -c 100 brush.t3d) == *"Texture=B"* ]] || fail "B does not come first"
  check_mode brush.t3d "$mode" "--regroup in place"
  "$wine_run" "$prefix" "$exe" --regroup=A --output=out.t3d brush.t3d || fail "--output ended with $?"
  check_mode out.t3d "$mode" "--output over an existing file"
done
echo "PASS: wine_file_modes"
