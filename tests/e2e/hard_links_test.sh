#!/usr/bin/env bash
# A target with a second hard link, written by Save as and by --regroup --output, on a disk
# that fills up on the way and under SIGTERM: it ends as the old file or the whole new list,
# never cut, and its other name keeps the old content.
# Usage: bash hard_links_test.sh PATH-TO-QORVEL

source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
cd "$E2E_WORK" || exit 1

# brush FILE POLYGONS: one texture, about 110 bytes a polygon.
brush() {
  awk -v count="$2" 'BEGIN {
    printf "Begin PolyList\r\n"
    for (i = 0; i < count; i++) {
      printf "   Begin Polygon Texture=A Flags=32\r\n"
      printf "      Origin   +%05d.000000,+00000.000000,+00000.000000\r\n", i % 100000
      printf "   End Polygon\r\n"
    }
    printf "End PolyList\r\n"
  }' >"$1"
}

# linked_target FOLDER BYTES: FOLDER/out.t3d of BYTES old bytes, with a second name
# FOLDER/other.t3d; the old content is kept in old.t3d to compare with.
linked_target() {
  head -c "$2" /dev/urandom >old.t3d
  rm -f "$1/out.t3d" "$1/other.t3d"
  cp old.t3d "$1/out.t3d"
  ln "$1/out.t3d" "$1/other.t3d"
}

# linked_brush FOLDER BRUSH: FOLDER/out.t3d a copy of BRUSH with a second name
# FOLDER/other.t3d, the old content kept in old.t3d.
linked_brush() {
  cp "$2" old.t3d
  rm -f "$1/out.t3d" "$1/other.t3d"
  cp old.t3d "$1/out.t3d"
  ln "$1/out.t3d" "$1/other.t3d"
}

# expect_old_or_new FOLDER NEW WHAT: out.t3d is the old file or NEW, other.t3d the old file,
# and nothing else is left in FOLDER.
expect_old_or_new() {
  cmp -s old.t3d "$1/other.t3d" || e2e_fail "$3: the target's other name lost its content"
  cmp -s old.t3d "$1/out.t3d" || cmp -s "$2" "$1/out.t3d" ||
    e2e_fail "$3: the target is neither old nor new ($(stat -c %s "$1/out.t3d") bytes)"
  local left
  left=$(ls -A "$1" | grep -vx -e out.t3d -e other.t3d)
  [[ -z $left ]] || e2e_fail "$3: left behind: $left"
}

# --- A disk that fills up while the target is written ------------------------------------
full=$E2E_DIR/full
mkdir -p "$full"
if mount -t tmpfs -o size=1m tmpfs "$full" 2>/dev/null; then
  trap 'umount "$full" 2>/dev/null; e2e_teardown' EXIT

  # --output: the work file (560 KB) fits beside the old 400 KB, the new list does not (nor
  # into the old file's room: written in place, it would be cut).
  brush small.t3d 5050
  "$E2E_BINARY" --regroup=1 --output=regrouped.t3d small.t3d || e2e_fail "--output to a fresh file"
  linked_target "$full" 400000
  "$E2E_BINARY" --regroup=1 --output="$full/out.t3d" small.t3d 2>/dev/null &&
    e2e_fail "--output onto a full disk succeeded"
  expect_old_or_new "$full" regrouped.t3d "--output, disk full"
  cmp -s old.t3d "$full/out.t3d" || e2e_fail "--output, disk full: the target changed"
  echo "ok: --output onto a full disk keeps a hard-linked target whole"

  # In place: the work file and the new list do not both fit beside the old 560 KB.
  linked_brush "$full" small.t3d
  "$E2E_BINARY" --regroup=1 "$full/out.t3d" 2>/dev/null && e2e_fail "--regroup on a full disk succeeded"
  expect_old_or_new "$full" old.t3d "--regroup in place, disk full"
  echo "ok: --regroup in place on a full disk keeps a hard-linked brush whole"

  # Save as: the work files stand in the current folder; the new list (1.1 MB) fits neither
  # beside the old 620 KB nor in its place.
  brush medium.t3d 10000
  "$E2E_BINARY" --regroup=1 --output=regrouped.t3d medium.t3d || e2e_fail "--output to a fresh file"
  linked_target "$full" 620000
  e2e_start
  e2e_open_and_list medium.t3d 1
  e2e_run_entry 1 # Split into separate files
  e2e_wait_for "done."
  e2e_wait_gone "done."
  e2e_run_entry -2 # Save as
  e2e_wait_for "File name (NOTE"
  e2e_send -l "$full/out.t3d"
  e2e_send Enter
  code=$(e2e_wait_exit)
  [[ $code == 101 ]] || e2e_fail "Save as onto a full disk: exit code $code, want 101"
  expect_old_or_new "$full" regrouped.t3d "Save as, disk full"
  cmp -s old.t3d "$full/out.t3d" || e2e_fail "Save as, disk full: the target changed"
  echo "ok: Save as onto a full disk keeps a hard-linked target whole"
  umount "$full"
else
  echo "ok: skipped the full disk (no tmpfs mount here)"
fi

# --- SIGTERM while the target is written ---------------------------------------------------
targets=$E2E_DIR/targets
mkdir -p "$targets"
e2e_write_large_brush large.t3d
"$E2E_BINARY" --regroup=2,3,1 --output=regrouped.t3d large.t3d || e2e_fail "--output to a fresh file"
for delay in 0.05 0.1 0.15 0.2 0.25 0.3 0.35 0.4 0.5 0.6; do
  linked_target "$targets" 620000
  "$E2E_BINARY" --regroup=2,3,1 --output="$targets/out.t3d" large.t3d 2>/dev/null &
  sleep "$delay"
  kill -TERM $! 2>/dev/null
  wait $!
  expect_old_or_new "$targets" regrouped.t3d "--output, SIGTERM after ${delay} s"
done
echo "ok: SIGTERM during --output keeps a hard-linked target whole"

for delay in 0.05 0.15 0.25 0.35 0.5; do
  linked_brush "$targets" large.t3d
  "$E2E_BINARY" --regroup=2,3,1 "$targets/out.t3d" 2>/dev/null &
  sleep "$delay"
  kill -TERM $! 2>/dev/null
  wait $!
  expect_old_or_new "$targets" regrouped.t3d "--regroup in place, SIGTERM after ${delay} s"
done
echo "ok: SIGTERM during --regroup in place keeps a hard-linked brush whole"

# The screen holds its source for itself: the list to compare with is made first.
"$E2E_BINARY" --regroup=1,2,3 --output=table-order.t3d large.t3d || e2e_fail "--output in table order"
e2e_start
e2e_open_and_list large.t3d 3
e2e_run_entry 1 # Split into separate files
e2e_wait_for "done."
e2e_wait_gone "done."
linked_target "$targets" 620000
e2e_run_entry -2 # Save as
e2e_wait_for "File name (NOTE"
e2e_send -l "$targets/out.t3d"
e2e_send Enter
sleep 0.3
kill -TERM "$(e2e_program_pid)"
code=$(e2e_wait_exit)
expect_old_or_new "$targets" table-order.t3d "Save as, SIGTERM (exit code $code)"
echo "ok: SIGTERM during Save as keeps a hard-linked target whole"

# Save over a source with a second name.
linked_brush "$targets" large.t3d
e2e_start
e2e_open_and_list "$targets/out.t3d" 3
e2e_run_entry 1 # Split into separate files
e2e_wait_for "done."
e2e_wait_gone "done."
e2e_run_entry -3 # Save (overwrite original)
e2e_wait_for "QORVEL is storing data."
kill -TERM "$(e2e_program_pid)"
code=$(e2e_wait_exit)
expect_old_or_new "$targets" table-order.t3d "Save, SIGTERM (exit code $code)"
echo "ok: SIGTERM during Save keeps a hard-linked source whole"

echo "PASS: hard links"
