#!/usr/bin/env bash
# The installed program in tmux, for a user who has never started it: HOME and
# XDG_CONFIG_HOME point into a temporary folder. The first start writes the console
# profile and ends with code 0; the second reaches the main screen and Esc ends it with 0.
# The folder is removed at the end.
# Usage: bash .ci/installed_program.sh PATH-TO-INSTALLED-QORVEL

source "$(dirname "$0")/../tests/e2e/lib.sh"
e2e_setup "$1"
home=$E2E_DIR/home
mkdir -p "$home"
store=$E2E_CONFIG/qorvel/console-profile
rm -f "$store"

e2e_start "HOME=$home"
e2e_wait_for "Please restart the program."
e2e_expect_exit_code 0
[[ -f $store ]] || e2e_fail "the first start wrote no console profile at $store"

e2e_start "HOME=$home"
e2e_wait_for "Textures list:"
e2e_screen_has "QORVEL v. 2.1" || e2e_fail "no title on the main screen"
e2e_send Escape
e2e_expect_exit_code 0

echo "PASS: installed program, first and second start"
