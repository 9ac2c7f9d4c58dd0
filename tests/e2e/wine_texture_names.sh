#!/usr/bin/env bash
# qorvel.exe under wine, its locale pinned to UTF-8, lists texture names as the brush holds
# them and takes them back from the command line: a UTF-8 brush by the names a user reads,
# a code page 866 brush by escapes, and names no Windows file may have. The regrouped
# files must be exactly the bytes the Linux build writes, which this script spells out.
# Usage: bash wine_texture_names.sh <qorvel.exe> <wine prefix>
# Registered by the windows build, not picked up by the native one (no _test.sh suffix).
set -euo pipefail

exe=$(realpath "$1")
prefix=$(realpath -m "$2")
wine_run=$(dirname "$(realpath "$0")")/../../cmake/wine-run.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export LC_ALL=C.UTF-8

polygon() {
  printf '   Begin Polygon Texture=%s Flags=32\r\n      Origin   +0000%s.000000,+00000.000000,+00000.000000\r\n   End Polygon\r\n' "$1" "$2"
}
list() { # texture origin [texture origin...]
  printf 'Begin PolyList\r\n'
  while (($#)); do
    polygon "$1" "$2"
    shift 2
  done
  printf 'End PolyList\r\n'
}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

qorvel() { "$wine_run" "$prefix" "$exe" "$@"; }

check_regroup() { # what expected-file qorvel-arguments...
  local what=$1 expected=$2
  shift 2
  rm -f out.t3d
  qorvel "$@" --output=out.t3d brush.t3d || fail "$what: --regroup ended with $?"
  cmp -s out.t3d "$expected" || fail "$what: out.t3d differs from the expected bytes"
}

# UTF-8 names, as a brush written on Linux holds them.
nuss=$'HolzNu\xc3\x9fbaum'
kiefer=$'Kiefer,gl\xc3\xa4nzend'
list "$kiefer" 1 "$nuss" 2 "$kiefer" 3 >brush.t3d
printf '1. %s\n2. %s\n' "$kiefer" "$nuss" >want-list
qorvel --list brush.t3d | tr -d '\r' >got-list || fail "--list ended with $?"
cmp -s got-list want-list || fail "--list did not print the names as the file holds them: $(cat -v got-list)"
list "$nuss" 2 "$kiefer" 1 "$kiefer" 3 >want.t3d
check_regroup "a UTF-8 name" want.t3d "--regroup=$nuss"
list "$kiefer" 1 "$kiefer" 3 "$nuss" 2 >want.t3d
check_regroup "a UTF-8 name with its comma escaped" want.t3d "--regroup=${kiefer/,/\\x2c}"

# Code page 866 bytes, as an old brush holds them, given back by escapes.
stena=$'\x91\xe2\xa5\xad\xa0'
list A 1 "$stena" 2 >brush.t3d
printf '1. A\n2. %s\n' "$stena" >want-list
qorvel --list brush.t3d | tr -d '\r' >got-list || fail "--list ended with $?"
cmp -s got-list want-list || fail "--list did not print the code page 866 bytes: $(cat -v got-list)"
list "$stena" 2 A 1 >want.t3d
check_regroup "escaped code page 866 bytes" want.t3d '--regroup=\x91\xe2\xa5\xad\xa0'

# Names that no Windows file may have.
list '<IFCDefault>' 1 'a:b' 2 'what?' 3 \
  '*' 4 '<IFCDefault>' 5 >brush.t3d
list '*' 4 'what?' 3 '<IFCDefault>' 1 \
  '<IFCDefault>' 5 'a:b' 2 >want.t3d
check_regroup "names no file may have" want.t3d '--regroup=*,what?'

echo "PASS: wine_texture_names"
