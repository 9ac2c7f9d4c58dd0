#!/bin/sh
# Runs a test program under wine as cmake/wine-run.sh does: wine-test-run.sh <wine prefix>
# <program.exe> [arguments...]. A run that fails without a byte of output, on standard
# output or standard error, is run once more: under load wine once ended a test that way in
# 0.01 s, before starting it, while a test that ran always prints gtest's lines. Any other
# failure counts at once.
set -u

here=$(dirname "$0")
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

run() {
  "$here/wine-run.sh" "$@" >"$out" 2>"$err"
}

run "$@"
code=$?
if [ "$code" -ne 0 ] && [ ! -s "$out" ] && [ ! -s "$err" ]; then
  echo "wine-test-run: the test ended with $code and no output; wine did not start it: once more" >&2
  run "$@"
  code=$?
fi
cat "$out"
cat "$err" >&2
exit "$code"
