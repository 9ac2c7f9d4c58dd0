# A Split ended by a signal at several points leaves no cut work file: the work files of
# the split before stay byte for byte, or, with none before, none stands. A new run that
# saves without splitting (Open, List, Save) then recomposes the earlier complete work
# files, or refuses because they are missing; the source is never cut.
# Usage: bash split_interruption_test.sh PATH-TO-QORVEL

source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
E2E_TIMEOUT=60
E2E_POLL=0.01

e2e_write_large_brush "$E2E_WORK/brush.t3d"
cp "$E2E_WORK/brush.t3d" "$E2E_DIR/original"

open_and_list() {
  e2e_start
  e2e_open_and_list brush.t3d 3
}

# Stops the program once it has written some 5 MB. The split takes a few dozen milliseconds,
# so the loop polls its write count with no pause and starts no process while it does.
stop_while_distributing() {
  local pid name value=0 deadline=$((SECONDS + E2E_TIMEOUT))
  pid=$(e2e_program_pid)
  while ((value <= 5000000)); do
    ((SECONDS < deadline)) || e2e_fail "timed out waiting for the polygons to be written"
    while read -r name value; do [[ $name == wchar: ]] && break; done <"/proc/$pid/io"
  done
  kill -s STOP "$pid"
}

# split_and_interrupt POINT SIGNAL: starts a Split and ends the program by SIGNAL while it
# shows its first message, while it pauses behind "Working...", or once some 5 MB of
# polygons have gone to the work files. The whole split takes a fraction of a second, so
# there the program is stopped first and the signal meets it when it goes on.
split_and_interrupt() {
  open_and_list
  e2e_run_entry 1  # Split
  case $1 in
    assigning) e2e_wait_for "QORVEL is assigning output files." ;;
    working) e2e_wait_for "Working..." ;;
    distributing) stop_while_distributing ;;
  esac
  e2e_screen_lacks "done." || e2e_fail "$1: the split ended before the signal"
  case $2 in
    INT) e2e_send C-c ;;
    *) kill -s "$2" "$(e2e_program_pid)" ;;
  esac
  [[ $1 == distributing ]] && kill -s CONT "$(e2e_program_pid)"
  e2e_wait_exit >/dev/null
  compgen -G "$E2E_WORK/.*qorvel-*" >/dev/null && e2e_fail "$1, SIG$2: a temporary file stayed"
}

# save_in_new_run saved|refused: Open, List and Save over the source with no Split.
save_in_new_run() {
  open_and_list
  e2e_send Up
  e2e_send Up
  e2e_send Enter  # Save (overwrite original)
  if [[ $1 == saved ]]; then
    e2e_wait_for "Recomposed original file is still open"
    e2e_send Escape
    e2e_expect_exit_code 0
    cmp -s "$E2E_WORK/brush.t3d" "$E2E_DIR/recomposed" ||
      e2e_fail "the save wrote $(stat -c %s "$E2E_WORK/brush.t3d") bytes, not the complete list"
  else
    e2e_wait_for "QORVEL is unable to open one or more source temporary files."
    e2e_wait_gone "QORVEL is unable to open one or more source temporary files."
    e2e_send Escape
    e2e_expect_exit_code 0
    cmp -s "$E2E_WORK/brush.t3d" "$E2E_DIR/original" || e2e_fail "the refused save changed the source"
  fi
  cp "$E2E_DIR/original" "$E2E_WORK/brush.t3d"
}

# A complete split first: the work files every later case must find unchanged.
open_and_list
e2e_run_entry 1
e2e_wait_for "Working... done."
e2e_wait_gone "Working... done."
e2e_send Escape
e2e_expect_exit_code 0
mkdir "$E2E_DIR/earlier"
cp "$E2E_WORK"/*.tex "$E2E_DIR/earlier/"
{
  printf 'Begin PolyList\r\n'
  cat "$E2E_WORK/A.tex" "$E2E_WORK/B.tex" "$E2E_WORK/C.tex"
  printf 'End PolyList\r\n'
} >"$E2E_DIR/recomposed"

for point_signal in assigning:TERM working:HUP distributing:INT; do
  point=${point_signal%:*}
  signal=${point_signal#*:}
  split_and_interrupt "$point" "$signal"
  for texture in A B C; do
    cmp -s "$E2E_WORK/$texture.tex" "$E2E_DIR/earlier/$texture.tex" ||
      e2e_fail "$point, SIG$signal: $texture.tex is not the earlier work file" \
        "($(stat -c %s "$E2E_WORK/$texture.tex" 2>/dev/null || echo no) bytes)"
  done
  save_in_new_run saved
  echo "ok: SIG$signal while $point keeps the earlier work files, and a new run saves them"
done

# With no earlier work files, an interrupted Split leaves none, and the save is refused.
rm "$E2E_WORK"/*.tex
split_and_interrupt distributing TERM
compgen -G "$E2E_WORK/*.tex" >/dev/null && e2e_fail "a work file of the interrupted split stands"
save_in_new_run refused
echo "ok: SIGTERM while distributing with no earlier work files leaves none"
