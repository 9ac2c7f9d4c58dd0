#!/usr/bin/env bash
# Keys typed while the program pauses are decoded by when they came: an Esc followed by
# another key 150 ms later is the Esc key (which ends the program), not one Alt+key; an
# arrow key typed in the pause still moves the menu.
# Usage: bash typeahead_test.sh PATH-TO-QORVEL

source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
refusal="File is not open, nothing to close."

# Close (entry 2) with no source open refuses and pauses 1000 ms.
start_close_refusal() {
  e2e_start
  e2e_wait_for "Textures list:"
  e2e_send Down Enter
  e2e_wait_for "$refusal"
}

# --- Esc, then a key 150 ms later, both within the pause -------------------------------
for key in x Down; do
  start_close_refusal
  e2e_send Escape
  sleep 0.15
  e2e_send "$key"
  e2e_screen_has "$refusal" || e2e_fail "the keys came after the pause (Esc then $key)"
  e2e_wait_for "QORVEL 2.1 shutdown..."
  e2e_expect_exit_code 0
  echo "ok: Esc then $key in the pause"
done

# --- A named key typed in the pause stays one key --------------------------------------
start_close_refusal
e2e_send Down
e2e_wait_gone "$refusal"
# From Close (row 8) one entry down: Save (overwrite original) on row 9 is highlighted.
e2e_wait_cells 9 1 "$(printf " %-26s" "Save (overwrite original)")" 0 7
e2e_send Escape
e2e_expect_exit_code 0
echo "ok: Down in the pause"

echo "PASS: typeahead"
