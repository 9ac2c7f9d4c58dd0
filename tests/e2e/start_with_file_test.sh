#!/usr/bin/env bash
# The command line of the built program: `qorvel brush.t3d` starts with the brush open,
# `qorvel missing.t3d` shows Open file's refusal and stays on the main screen, a first start
# with a FILE writes the profile and opens nothing; --help, --version and the usage errors
# answer without a terminal and without touching the profile store.
# Usage: bash start_with_file_test.sh PATH-TO-QORVEL

source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

WHITE=15 LIGHT_GREEN=10 LIGHT_RED=12 BLACK=0
store=$E2E_CONFIG/qorvel/console-profile

printf 'Begin PolyList\r\n   Begin Polygon Texture=Wall Flags=32\r\n   End Polygon\r\nEnd PolyList\r\n' \
  >"$E2E_WORK/brush.t3d"

# --- Answers without a terminal ---------------------------------------------------------
# run_without_terminal WANT_CODE ARGUMENT...: standard input is no terminal, so a program
# that tried to start would end with code 1.
run_without_terminal() {
  local want=$1 rc=0
  shift
  XDG_CONFIG_HOME=$E2E_DIR/untouched "$E2E_BINARY" "$@" </dev/null >"$E2E_DIR/out" \
    2>"$E2E_DIR/err" || rc=$?
  [[ $rc == "$want" ]] || e2e_fail "qorvel $*: exit code $rc, want $want"
  [[ ! -e $E2E_DIR/untouched ]] || e2e_fail "qorvel $*: touched the profile store"
}

run_without_terminal 0 --version
[[ $(cat "$E2E_DIR/out") == "qorvel 2.1" ]] || e2e_fail "--version printed: $(cat "$E2E_DIR/out")"
[[ ! -s $E2E_DIR/err ]] || e2e_fail "--version wrote to standard error"

run_without_terminal 0 --help
grep -q '^Usage: qorvel \[FILE\]' "$E2E_DIR/out" || e2e_fail "--help printed no usage"
[[ ! -s $E2E_DIR/err ]] || e2e_fail "--help wrote to standard error"

for arguments in "--nonsense" "a.t3d b.t3d"; do
  # shellcheck disable=SC2086  # two words on purpose
  run_without_terminal 2 $arguments
  grep -q '^Usage: qorvel \[FILE\]' "$E2E_DIR/err" || e2e_fail "qorvel $arguments: no usage"
  [[ ! -s $E2E_DIR/out ]] || e2e_fail "qorvel $arguments: wrote to standard output"
done

long=$(printf 'n%.0s' {1..255})
run_without_terminal 2 "$long"
[[ $(cat "$E2E_DIR/err") == "qorvel: $long: name longer than 254 characters" ]] ||
  e2e_fail "a 255-character name: $(cat "$E2E_DIR/err")"

# --- qorvel brush.t3d ---------------------------------------------------------------------
E2E_ARGUMENTS=(brush.t3d)
e2e_start
e2e_wait_cells 21 1 "File is open." $LIGHT_GREEN $BLACK
e2e_wait_cells 3 9 "brush.t3d" $LIGHT_GREEN $BLACK
e2e_wait_gone "File is open."
e2e_send Escape
e2e_wait_cells 20 1 "File is closed." $LIGHT_GREEN $BLACK
e2e_expect_exit_code 0

# --- qorvel missing.t3d -------------------------------------------------------------------
E2E_ARGUMENTS=(missing.t3d)
e2e_start
e2e_wait_cells 21 1 "Error: file does not exist or inacessible." $LIGHT_RED $BLACK
e2e_wait_gone "Error: file does not exist"
e2e_expect_cells 3 9 "none" $LIGHT_RED $BLACK
e2e_expect_cells 22 1 "                    " $WHITE $BLACK
e2e_send Escape
e2e_expect_exit_code 0

# --- A first start with a FILE writes the profile and opens nothing -----------------------
rm -f "$store"
E2E_ARGUMENTS=(brush.t3d)
e2e_start
e2e_wait_for "Please restart the program."
e2e_expect_exit_code 0
[[ -f $store ]] || e2e_fail "the first start wrote no profile"
if e2e_screen_has "File is open."; then e2e_fail "the first start opened the file"; fi

echo "PASS: start_with_file"
