# The built program through a whole brush workflow in a real terminal: open, list, split,
# change order, Save as, Save over the source, Close, Delete texture files, Exit. The files
# are compared byte for byte (CR LF line ends) and the steady screens with their colours.
# Usage: bash workflow_test.sh PATH-TO-QORVEL

source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

GREEN=2 LIGHT_GREEN=10 LIGHT_RED=12 YELLOW=14 WHITE=15 BLACK=0 LIGHT_GREY=7

# polygon TEXTURE TAG: one polygon with two body lines, CR LF after each line.
polygon() {
  printf '   Begin Polygon Texture=%s Flags=32\r\n' "$1"
  printf '      Origin   +00%s.000000,+00000.000000,+00000.000000\r\n' "$2"
  printf '      Vertex   +00%s.000000,+00128.000000,+00000.000000\r\n' "$2"
  printf '   End Polygon\r\n'
}

write_files() {
  cd "$E2E_WORK" || exit 1
  {
    printf 'Begin PolyList\r\n'
    polygon Wall 1
    polygon Floor 2
    polygon Wall 3
    polygon Sky 4
    printf 'End PolyList\r\n'
  } >brush.t3d
  { polygon Wall 1; polygon Wall 3; } >Wall.expected
  polygon Floor 2 >Floor.expected
  polygon Sky 4 >Sky.expected
  # After PgDn on row 1 the table reads Floor, Wall, Sky.
  {
    printf 'Begin PolyList\r\n'
    polygon Floor 2
    polygon Wall 1
    polygon Wall 3
    polygon Sky 4
    printf 'End PolyList\r\n'
  } >expected-reordered.t3d
}

same_file() { cmp -s "$E2E_WORK/$1" "$E2E_WORK/$2"; }
message_area_blank() {
  local row
  for row in 20 21 22 23; do [[ -z $(e2e_row $row | tr -d ' ') ]] || return 1; done
}
no_work_files() { ! compgen -G "$E2E_WORK/*.tex" >/dev/null; }

write_files
e2e_start
e2e_wait_for "Textures list:"

# Open file (entry 1).
e2e_run_entry 0
e2e_wait_cells 22 1 "File name: " $WHITE $BLACK
e2e_send -l "brush.t3d"
e2e_send Enter
e2e_wait_cells 3 9 "brush.t3d" $LIGHT_GREEN $BLACK
e2e_wait_until "the message area to clear after Open file" message_area_blank

# List brush textures (entry 5).
e2e_run_entry 4
e2e_wait_cells 16 37 "3" $WHITE $BLACK
e2e_expect_cells 7 33 "Wall" $GREEN $BLACK
e2e_expect_cells 8 33 "Floor" $GREEN $BLACK
e2e_expect_cells 9 33 "Sky" $GREEN $BLACK

# Split into separate files (entry 6).
e2e_run_entry 1
for texture in Wall Floor Sky; do
  e2e_wait_until "$texture.tex" same_file "$texture.tex" "$texture.expected"
done
e2e_wait_until "the message area to clear after Split" message_area_blank

# Change order (entry 7): PgDn moves Wall below Floor; Enter ends the mode.
e2e_run_entry 1
e2e_wait_cells 20 1 "Ordering mode. PGUP - move up, PGDN - move down, ENTER - done." $YELLOW $BLACK
e2e_expect_cells 7 33 "Wall" $BLACK $LIGHT_GREY
e2e_send NPage
e2e_wait_cells 8 33 "Wall" $BLACK $LIGHT_GREY
e2e_expect_cells 7 33 "Floor" $LIGHT_GREEN $BLACK
e2e_expect_cells 9 33 "Sky" $LIGHT_GREEN $BLACK
e2e_send Enter
e2e_wait_until "the ordering line to go" message_area_blank
e2e_expect_cells 7 33 "Floor" $GREEN $BLACK
e2e_expect_cells 8 33 "Wall" $GREEN $BLACK

# Save as (entry 4).
e2e_run_entry -3
e2e_wait_cells 20 1 "File name (NOTE: file will be overwritten if exist): " $WHITE $BLACK
e2e_send -l "out.t3d"
e2e_send Enter
e2e_wait_until "out.t3d" same_file out.t3d expected-reordered.t3d
e2e_wait_until "the message area to clear after Save as" message_area_blank

# Save (overwrite original) (entry 3): the notice stays on row 24.
e2e_run_entry -1
e2e_wait_cells 24 1 "Recomposed original file is still open, close it before exit." $YELLOW $BLACK
e2e_wait_until "the rewritten source" same_file brush.t3d expected-reordered.t3d
e2e_wait_until "the message area to clear after Save" message_area_blank

# Close (entry 2): the source line, the table, the total and row 24 are reset.
e2e_run_entry -1
e2e_wait_cells 3 9 "none" $LIGHT_RED $BLACK
e2e_wait_cells 16 37 "0" $WHITE $BLACK
for row in 7 8 9; do
  [[ -z $(e2e_text_at $row 33 47 | tr -d ' ') ]] || e2e_fail "texture row $row not blank"
done
[[ -z $(e2e_row 24 | tr -d ' ') ]] || e2e_fail "the notice on row 24 stayed"
same_file brush.t3d expected-reordered.t3d || e2e_fail "the source changed at Close"

# Delete texture files (entry 8).
e2e_run_entry 6
e2e_wait_until "the work files to go" no_work_files
for name in brush.t3d out.t3d expected-reordered.t3d; do
  [[ -f $E2E_WORK/$name ]] || e2e_fail "$name was deleted"
done

# Exit (entry 9).
e2e_run_entry 1
e2e_expect_exit_code 0
e2e_expect_normal_screen
echo "PASS"
