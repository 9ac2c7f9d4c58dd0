# SIGTERM, SIGHUP and SIGINT while the built program splits a large brush and while it
# saves over the source: the source stays whole (its old content or the complete new
# one), no temporary file stays beside it, and the terminal is given back.
# Usage: bash interruption_test.sh PATH-TO-QORVEL

source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
E2E_TIMEOUT=60
# The work lasts a fraction of a second; look often enough to catch it under way.
E2E_POLL=0.01

# Reordered by PgDn on row 1 (B, A, C): what a finished Save writes.
write_expected() {
  {
    printf 'Begin PolyList\r\n'
    cat "$E2E_WORK/B.tex" "$E2E_WORK/A.tex" "$E2E_WORK/C.tex"
    printf 'End PolyList\r\n'
  } >"$E2E_DIR/recomposed"
}

# The new file is nameless while it is written: it shows among the descriptors.
copy_begun() { ls -l "/proc/$(e2e_program_pid)/fd" 2>/dev/null | grep -q "$E2E_WORK/\(#\|\.qorvel-\)"; }

# interrupt HOW: ends the program by SIGTERM, SIGHUP or Ctrl+C (SIGINT).
interrupt() {
  case $1 in
    INT) e2e_send C-c ;;
    *) kill -s "$1" "$(e2e_program_pid)" ;;
  esac
}

expect_whole_and_restored() {
  local what=$1
  e2e_wait_exit >/dev/null
  e2e_wait_until "the shell's screen ($what)" e2e_screen_has "e2e: shell screen"
  e2e_expect_normal_screen
  compgen -G "$E2E_WORK/.*qorvel-*" >/dev/null && e2e_fail "$what: a temporary file stayed"
  local content=old
  if ! cmp -s "$E2E_WORK/brush.t3d" "$E2E_DIR/original"; then
    content=new
    cmp -s "$E2E_WORK/brush.t3d" "$E2E_DIR/recomposed" ||
      e2e_fail "$what: the source is neither old nor new ($(stat -c %s "$E2E_WORK/brush.t3d") bytes)"
  fi
  echo "ok: $what (source $content, exit code $(cat "$E2E_RCFILE"))"
}

open_and_list() {
  e2e_start
  e2e_open_and_list brush.t3d 3
}

e2e_write_large_brush "$E2E_WORK/brush.t3d"
cp "$E2E_WORK/brush.t3d" "$E2E_DIR/original"
# A first run makes the work files and the expected result.
open_and_list
e2e_run_entry 1  # Split
e2e_wait_for "Working... done."
e2e_wait_gone "Working... done."
e2e_send Escape
e2e_expect_exit_code 0
write_expected

for signal in TERM HUP INT; do
  # During Split: the source is only read.
  open_and_list
  e2e_run_entry 1
  e2e_wait_until "the split to begin" test -s "$E2E_WORK/A.tex"
  interrupt $signal
  expect_whole_and_restored "SIG$signal during Split"

  # During Save over the source, once the copy has begun (after a whole split).
  cp "$E2E_DIR/original" "$E2E_WORK/brush.t3d"
  open_and_list
  e2e_run_entry 1
  e2e_wait_for "Working... done."
  e2e_wait_gone "Working... done."
  e2e_run_entry 1  # Change order
  e2e_wait_for "Ordering mode."
  e2e_send PageDown
  e2e_send Enter
  e2e_wait_gone "Ordering mode."
  for ((i = 0; i < 4; i++)); do e2e_send Up; done  # from entry 7 to entry 3
  e2e_send Enter  # Save (overwrite original)
  # The temporary file beside the source appears when the copy begins.
  e2e_wait_until "the copy to begin" copy_begun
  interrupt $signal
  expect_whole_and_restored "SIG$signal during Save"
  cp "$E2E_DIR/original" "$E2E_WORK/brush.t3d"
done
