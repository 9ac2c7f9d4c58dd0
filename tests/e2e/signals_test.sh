#!/usr/bin/env bash
# Signals sent to the running program: each one whose default action ends a process ends
# it by that signal (the shell sees 128 + its number) with the terminal given back; a
# file-size limit makes a write fail with the write-error report instead of killing it.
# Usage: bash signals_test.sh PATH-TO-QORVEL

source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

signal_number() { kill -l "$1"; }

# --- Signals the program did not always catch ------------------------------------------
for signal in USR1 USR2 XCPU ALRM VTALRM PROF PIPE SYS TRAP IO PWR RTMIN RTMAX; do
  e2e_start
  e2e_wait_for "Textures list:"
  kill -s "$signal" "$(e2e_program_pid)"
  code=$(e2e_wait_exit)
  want=$((128 + $(signal_number "$signal")))
  [[ $code == "$want" ]] || e2e_fail "SIG$signal: exit code $code, want $want"
  e2e_wait_until "the shell's screen after SIG$signal" e2e_screen_has "e2e: shell screen"
  e2e_expect_normal_screen
  echo "ok: SIG$signal"
done

# --- A file-size limit: Split's work-file write fails and is reported ------------------
awk 'BEGIN {
  printf "Begin PolyList\r\n"
  for (i = 0; i < 4000; i++) {
    printf "   Begin Polygon Texture=A Flags=32\r\n"
    printf "      Origin   +%05d.000000,+00000.000000,+00000.000000\r\n", i
    printf "   End Polygon\r\n"
  }
  printf "End PolyList\r\n"
}' >"$E2E_WORK/brush.t3d"
E2E_LAUNCH="ulimit -f 64;" e2e_start
e2e_open_and_list brush.t3d 1
e2e_send Down Enter  # Split into separate files
code=$(e2e_wait_exit)
((code != 128 + $(signal_number XFSZ))) || e2e_fail "the file-size limit killed the program"
report=$(e2e_screen | grep -o 'Runtime error [0-9]*') || e2e_fail "no write-error report"
[[ $report == "Runtime error 101" && $code == 101 ]] ||
  e2e_fail "\"$report\" and exit code $code, not a disk write error (101)"
echo "ok: SIGXFSZ ignored, the write failed ($report)"

echo "PASS: signals"
