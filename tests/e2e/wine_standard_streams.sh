#!/usr/bin/env bash
# qorvel.exe under wine with standard streams that give nothing: a closed standard input is
# said so, and a pipe closed by its reader ends the run with exit code 1 and no word, for
# --regroup's list and --list's table alike.
# Usage: bash wine_standard_streams.sh <qorvel.exe> <wine prefix>
# Registered by the windows build, not picked up by the native one (no _test.sh suffix).
set -uo pipefail

exe=$(realpath "$1")
prefix=$(realpath -m "$2")
wine_run=$(dirname "$(realpath "$0")")/../../cmake/wine-run.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

polygon() {
  printf '   Begin Polygon Texture=%s Flags=32\r\n      Origin   +0000%s.000000,+00000.000000,+00000.000000\r\n   End Polygon\r\n' "$1" "$2"
}
{
  printf 'Begin PolyList\r\n'
  for ((i = 0; i < 3000; i++)); do polygon "T$((i % 2))" "$i"; done
  printf 'End PolyList\r\n'
} >brush.t3d

closed="qorvel: -: cannot read (standard input is closed)"
for option in --list --regroup=T1; do
  message=$("$wine_run" "$prefix" "$exe" "$option" - 2>&1 >/dev/null <&-)
  code=$?
  message=${message%$'\r'} # standard error is in text mode: CR LF
  [[ $code == 1 ]] || fail "$option of a closed standard input: exit code $code"
  [[ $message == "$closed" ]] || fail "$option of a closed standard input: $message"
done

"$wine_run" "$prefix" "$exe" --regroup=T1 --output=- brush.t3d 2>error | head -c100 >/dev/null
code=${PIPESTATUS[0]}
[[ $code == 1 ]] || fail "--regroup to a pipe its reader closed: exit code $code"
[[ ! -s error ]] || fail "--regroup to a pipe its reader closed: $(cat error)"

# A table longer than a pipe holds.
{
  printf 'Begin PolyList\r\n'
  for ((i = 0; i < 20000; i++)); do polygon "T$i" "$i"; done
  printf 'End PolyList\r\n'
} >many.t3d
"$wine_run" "$prefix" "$exe" --list many.t3d 2>error | head -c10 >/dev/null
code=${PIPESTATUS[0]}
[[ $code == 1 ]] || fail "--list to a pipe its reader closed: exit code $code"
[[ ! -s error ]] || fail "--list to a pipe its reader closed: $(cat error)"
echo "PASS: wine_standard_streams"
