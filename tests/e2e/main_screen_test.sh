# The built program in a real terminal: the main screen after start-up, the menu highlight
# on Up and Down, Esc to the shutdown text and exit code 0, keys typed before the key loop
# runs, a too small terminal, long names typed and shown, and the terminal given back when
# Ctrl+C or SIGTERM ends it.
# Usage: bash main_screen_test.sh PATH-TO-QORVEL

source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

WHITE=15 YELLOW=14 LIGHT_RED=12 LIGHT_GREEN=10 GREEN=2 LIGHT_CYAN=11 LIGHT_GREY=7 BLACK=0

check_not_a_terminal() {
  local rc=0
  "$E2E_BINARY" </dev/null >"$E2E_DIR/out" 2>"$E2E_DIR/err" || rc=$?
  [[ $rc == 1 ]] || e2e_fail "without a terminal: exit code $rc, want 1"
  grep -q "must be a terminal" "$E2E_DIR/err" || e2e_fail "without a terminal: no message"
  [[ ! -s $E2E_DIR/out ]] || e2e_fail "without a terminal: output on standard output"
}

menu_field() { printf ' %-26s' "$1"; }

check_menu() {
  local highlighted=$1 entry row label
  local -a labels=("Open file" "Close" "Save (overwrite original)" "Save as" "List brush textures"
    "Split into separate files" "Change order" "Delete texture files" "Exit")
  local -a rows=(7 8 9 10 14 15 16 17 18)
  for entry in {1..9}; do
    row=${rows[entry - 1]}
    label=$(menu_field "${labels[entry - 1]}")
    if ((entry == highlighted)); then
      e2e_expect_cells "$row" 1 "$label" $BLACK $LIGHT_GREY
    else
      e2e_expect_cells "$row" 1 "$label" $LIGHT_CYAN $BLACK
    fi
  done
}

check_main_screen() {
  e2e_expect_cells 1 1 "QORVEL v. 2.1" $YELLOW $BLACK
  e2e_expect_cells 3 1 "Source: " $WHITE $BLACK
  e2e_expect_cells 3 9 "none" $LIGHT_RED $BLACK
  e2e_expect_cells 5 1 "File:" $WHITE $BLACK
  e2e_expect_cells 5 30 "Textures list:" $YELLOW $BLACK
  e2e_expect_cells 12 1 "Commands:" $WHITE $BLACK
  local slot
  for slot in {1..8}; do
    e2e_expect_cells $((slot + 6)) 30 "$slot." $WHITE $BLACK
    [[ -z $(e2e_text_at $((slot + 6)) 33 47 | tr -d ' ') ]] || e2e_fail "texture row $slot not blank"
  done
  e2e_expect_cells 16 30 "Total: " $YELLOW $BLACK
  e2e_expect_cells 16 37 "0" $WHITE $BLACK
  local row
  for row in 2 4 6 19 20 21 22 23 24 25; do
    [[ -z $(e2e_row $row | tr -d ' ') ]] || e2e_fail "row $row is not empty"
  done
  for row in 11 13; do
    [[ -z $(e2e_text_at $row 1 29 | tr -d ' ') ]] || e2e_fail "row $row is not empty"
  done
  # Blank cells are painted on black, not in the terminal's own background.
  for row in 2 19 25; do e2e_expect_background $row $BLACK; done
  [[ $(e2e_cursor) == "1 1" ]] || e2e_fail "cursor at $(e2e_cursor), want 1 1"
}

check_start_menu_and_esc() {
  e2e_start
  e2e_wait_for "Textures list:"
  e2e_wait_cells 16 37 "0" $WHITE $BLACK
  check_main_screen
  check_menu 1

  e2e_send Up
  e2e_wait_cells 18 1 "$(menu_field Exit)" $BLACK $LIGHT_GREY
  check_menu 9
  e2e_send Down
  e2e_wait_cells 7 1 "$(menu_field "Open file")" $BLACK $LIGHT_GREY
  check_menu 1

  e2e_send Escape
  e2e_wait_for "QORVEL 2.1 shutdown..."
  e2e_expect_cells 1 1 "QORVEL 2.1 shutdown..." $LIGHT_GREY $BLACK
  e2e_expect_exit_code 0
  e2e_expect_normal_screen
}

check_keys_typed_during_start_up() {
  e2e_start
  e2e_send Up Up Up  # from entry 1 to 9, 8, 7, all before the key loop runs
  e2e_wait_for "Textures list:"
  e2e_wait_cells 16 1 "$(menu_field "Change order")" $BLACK $LIGHT_GREY
  check_menu 7
  e2e_send Escape
  e2e_expect_exit_code 0
}

check_small_terminal() {
  e2e_start
  e2e_wait_for "Textures list:"
  e2e_tmux resize-window -x 60 -y 20
  e2e_wait_for "Please enlarge the terminal to 80x25 (now 60x20)."
  e2e_screen_lacks "Textures list:" || e2e_fail "the screen stayed in a small terminal"
  e2e_send Up  # keys still work meanwhile
  e2e_tmux resize-window -x 100 -y 30
  e2e_wait_for "Textures list:"
  e2e_screen_lacks "Please enlarge" || e2e_fail "the notice stayed"
  check_main_screen
  check_menu 9
  e2e_send Escape
  e2e_expect_exit_code 0
}

expect_rows_empty() {
  local row
  for row in "$@"; do
    [[ -z $(e2e_row "$row" | tr -d ' ') ]] || e2e_fail "row $row is not empty"
  done
}

expect_cursor() {
  [[ $(e2e_cursor) == "$1 $2" ]] || e2e_fail "cursor at $(e2e_cursor), want $1 $2"
}

# A 254-character name typed at the Open prompt scrolls within row 22 up to column 77, Home
# and End moving the view, and goes once read; a 248-character texture name is shown up to
# column 79 of its row; the source name up to column 71. Nothing else of the screen moves.
check_long_names() {
  local source texture
  source=$(printf 's%.0s' {1..250}).t3d
  texture=$(printf 'T%.0s' {1..240})LASTNAME
  printf 'Begin PolyList\r\n   BEG %s\r\n      Origin   +00001.0\r\n   End Polygon\r\nEnd PolyList\r\n' \
    "$texture" >"$E2E_WORK/$source"
  e2e_start
  e2e_wait_for "Textures list:"
  e2e_send Enter
  e2e_wait_for "File name:"
  e2e_send -l "$source"
  e2e_wait_cells 22 12 "${source: -65}" $YELLOW $BLACK
  e2e_expect_cells 22 1 "File name: " $WHITE $BLACK
  expect_cursor 77 22
  e2e_expect_cells 1 1 "QORVEL v. 2.1" $YELLOW $BLACK
  e2e_expect_cells 3 9 "none" $LIGHT_RED $BLACK
  expect_rows_empty 23 24 25
  e2e_send Home
  e2e_wait_cells 22 12 "${source:0:66}" $YELLOW $BLACK
  expect_cursor 12 22
  e2e_send End
  e2e_wait_cells 22 12 "${source: -65}" $YELLOW $BLACK
  e2e_send Enter
  e2e_wait_cells 3 9 "${source:0:63}" $LIGHT_GREEN $BLACK
  e2e_wait_gone "File is open."
  [[ $(e2e_text_at 3 72 9) == "         " ]] || e2e_fail "the source name passes column 71"
  expect_rows_empty 19 20 21 22 23 24 25
  e2e_run_entry 4 # List brush textures
  e2e_wait_for "Total: 1"
  e2e_expect_cells 7 33 "${texture:0:47}" $GREEN $BLACK
  [[ $(e2e_text_at 7 80 1) == " " ]] || e2e_fail "the texture name passes column 79"
  check_menu 5
  expect_rows_empty 19 20 21 22 23 24 25
  e2e_send Escape
  e2e_expect_exit_code 0
}

check_ctrl_c() {
  e2e_start
  e2e_wait_for "Textures list:"
  e2e_send C-c
  e2e_expect_exit_code 130
  e2e_expect_normal_screen
}

check_sigterm() {
  e2e_start
  e2e_wait_for "Textures list:"
  local pid
  pid=$(e2e_program_pid) || e2e_fail "no program process found"
  kill -TERM "$pid"
  e2e_expect_exit_code 143
  e2e_expect_normal_screen
}

check_not_a_terminal
check_start_menu_and_esc
check_keys_typed_during_start_up
check_small_terminal
check_long_names
check_ctrl_c
check_sigterm
echo "PASS"
