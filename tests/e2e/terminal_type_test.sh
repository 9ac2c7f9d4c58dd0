#!/usr/bin/env bash
# Terminal types that cannot show the screen are refused before anything changes: a message
# naming the type on standard error, exit code 1, and no console profile written.
# Usage: bash terminal_type_test.sh PATH-TO-QORVEL

source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
store=$E2E_CONFIG/qorvel/console-profile
rm -f "$store"  # a first start would write the profile

# A type of one's own that clears the screen and has colours but cannot move the cursor.
mkdir -p "$E2E_DIR/terminfo"
printf 'qorvel-blind|clears but cannot move the cursor,\n\tcols#80, lines#25, colors#8, pairs#64,\n\tclear=\\E[H\\E[J, setaf=\\E[3%%p1%%dm,\n' >"$E2E_DIR/blind.ti"
tic -o "$E2E_DIR/terminfo" "$E2E_DIR/blind.ti" || e2e_fail "tic could not compile the test type"

for type in dumb qorvel-blind; do
  E2E_LAUNCH="TERMINFO=$E2E_DIR/terminfo TERM=$type" E2E_STDERR=$E2E_DIR/stderr e2e_start
  e2e_expect_exit_code 1
  want="qorvel: terminal type '$type' cannot address the cursor"
  [[ $(cat "$E2E_DIR/stderr") == "$want" ]] ||
    e2e_fail "TERM=$type: standard error \"$(cat "$E2E_DIR/stderr")\", want \"$want\""
  [[ ! -e $store ]] || e2e_fail "TERM=$type: the console profile was written"
  e2e_screen_lacks "Select codepage" || e2e_fail "TERM=$type: start-up ran"
  echo "ok: TERM=$type refused"
done

echo "PASS: terminal_type"
