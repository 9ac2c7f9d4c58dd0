# Shared helpers for the end-to-end scripts: run the built program in a private tmux
# server at 80x25 and read its screen back. Source it from a *_test.sh script:
#
#   source "$(dirname "$0")/lib.sh"
#   e2e_setup "$1"                    # path to the qorvel binary
#   e2e_start                          # starts it in $E2E_WORK with a console profile
#   e2e_wait_for "Textures list:"
#   e2e_expect_cells 3 9 "none" 12 0   # row, column, text, console text and background colour
#   e2e_send Escape
#   e2e_expect_exit_code 0
#
# Rows and columns count from 1; colours are console colours (0 black ... 15 white).
# Every helper fails the script with the current screen on standard error.

set -u

export LC_ALL=C.UTF-8  # tmux and bash then count and pass UTF-8 characters
E2E_TIMEOUT=${E2E_TIMEOUT:-10}        # seconds a wait may take
E2E_TERM=${E2E_TERM:-tmux-256color}   # TERM inside the pane
E2E_ARGUMENTS=()                      # the program's arguments at the next e2e_start
# Cells erased by a terminal's "clear to end of line" are left out of tmux's capture, colours
# and all. With tmux-256color the program writes every blank, so all cells can be checked;
# with other types a blank missing from the capture is taken as right.
if [[ $E2E_TERM == tmux-256color ]]; then E2E_ERASED_CELLS_PASS=0; else E2E_ERASED_CELLS_PASS=1; fi

# ---- Set-up and tear-down ----

# e2e_setup BINARY: a temporary directory with a work directory ($E2E_WORK, the program's
# current directory), a config home ($E2E_CONFIG) holding a console profile for BINARY so
# the program does not stop at its first run, and a private tmux server.
e2e_setup() {
  E2E_BINARY=$(readlink -f "$1")
  [[ -x $E2E_BINARY ]] || { echo "e2e: no program at $1" >&2; exit 1; }
  E2E_DIR=$(mktemp -d "${TMPDIR:-/tmp}/qorvel-e2e.XXXXXX")
  E2E_WORK=$E2E_DIR/work
  E2E_CONFIG=$E2E_DIR/config
  E2E_RCFILE=$E2E_DIR/rc
  E2E_SOCKET=qorvel-e2e-$$
  mkdir -p "$E2E_WORK" "$E2E_CONFIG"
  printf 'set -g remain-on-exit on\nset -g default-terminal %s\nset -g status off\n' \
    "$E2E_TERM" >"$E2E_DIR/tmux.conf"
  e2e_write_profile "$E2E_BINARY"
  trap e2e_teardown EXIT
}

e2e_teardown() {
  tmux -L "$E2E_SOCKET" kill-server 2>/dev/null
  rm -rf "$E2E_DIR"
}

# e2e_profile_lines BINARY: the console profile the program writes for BINARY, one line for
# each value: the key, a tab, the value's name, a tab, its value.
e2e_profile_lines() {
  local key="console\\${1//\\/_}" value
  for value in insertmode$'\t'0 historynodup$'\t'0 screenbuffersize$'\t'1638480 \
    windowposition$'\t'1310740 fontsize$'\t'1179658 fontfamily$'\t'48 fontweight$'\t'400 \
    popupcolors$'\t'143 facename$'\t'terminal lang$'\t'0; do
    printf '%s\t%s\n' "${key:0:255}" "$value"
  done
}

# e2e_write_profile BINARY: the profile store with the console profile for BINARY.
e2e_write_profile() {
  mkdir -p "$E2E_CONFIG/qorvel"
  e2e_profile_lines "$1" >"$E2E_CONFIG/qorvel/console-profile"
}

e2e_tmux() { tmux -L "$E2E_SOCKET" "$@"; }

# e2e_start [NAME=VALUE...]: starts the program in a fresh 80x25 session, with the extra
# environment given and the arguments in the array E2E_ARGUMENTS (none unless set).
# $E2E_LAUNCH, when set, is shell text run in the pane just before the program (a
# "ulimit -f 8;", a "TERM=dumb"); $E2E_STDERR, when set, is a file that takes the program's
# standard error. The pane first prints a line, so the normal screen can be recognised
# once the program has left the alternate screen; the exit code goes to $E2E_RCFILE and the
# pane stays after the end; Ctrl+C reaches only the program (the pane's shell catches it so
# it can still write the exit code). The pane waits for an Enter before it prints anything: tmux
# drops what a pane writes at once after its start.
e2e_start() {
  local env_args=(-e "XDG_CONFIG_HOME=$E2E_CONFIG" -e "LANG=C.UTF-8" -e "LC_ALL=C.UTF-8")
  local assignment
  for assignment in "$@"; do env_args+=(-e "$assignment"); done
  local arguments=""
  ((${#E2E_ARGUMENTS[@]})) && arguments=" ${E2E_ARGUMENTS[*]@Q}"
  rm -f "$E2E_RCFILE"
  e2e_tmux kill-server 2>/dev/null
  # A server still going down makes the first connection fail: try again.
  local attempt
  for attempt in 1 2 3 4 5; do
    e2e_tmux -f "$E2E_DIR/tmux.conf" new-session -d -x 80 -y 25 -c "$E2E_WORK" "${env_args[@]}" \
      "trap : INT; read -r go; printf 'e2e: shell screen\\n'; ${E2E_LAUNCH:-} '$E2E_BINARY'$arguments ${E2E_STDERR:+2>'$E2E_STDERR'}; echo \$? > '$E2E_RCFILE'" \
      2>/dev/null && break
    ((attempt < 5)) || e2e_fail "tmux could not start a session"
    sleep 0.2
  done
  e2e_send Enter
}

# ---- Reading the screen ----

e2e_fail() {
  echo "FAIL: $*" >&2
  echo "---- screen ----" >&2
  e2e_tmux capture-pane -p >&2 2>/dev/null
  echo "----------------" >&2
  exit 1
}

e2e_screen() { e2e_tmux capture-pane -p; }
e2e_screen_sgr() { e2e_tmux capture-pane -p -e -N; }  # -N keeps trailing cells

# e2e_row N: the text of row N (trailing blanks dropped by tmux).
e2e_row() { e2e_screen | sed -n "${1}p"; }

# e2e_text_at ROW COLUMN LENGTH
e2e_text_at() {
  local line
  line=$(e2e_row "$1")
  line=$(printf '%-80s' "$line")
  printf '%s' "${line:$(($2 - 1)):$3}"
}

# e2e_wait_until DESCRIPTION COMMAND...: retries COMMAND until it succeeds.
e2e_wait_until() {
  local description=$1
  shift
  local deadline=$((SECONDS + E2E_TIMEOUT))
  until "$@"; do
    ((SECONDS < deadline)) || e2e_fail "timed out waiting for $description"
    sleep "${E2E_POLL:-0.1}"
  done
}

e2e_screen_has() { e2e_screen | grep -qF -- "$1"; }
e2e_screen_lacks() { ! e2e_screen_has "$1"; }

e2e_wait_for() { e2e_wait_until "\"$1\"" e2e_screen_has "$1"; }
e2e_wait_gone() { e2e_wait_until "\"$1\" to go" e2e_screen_lacks "$1"; }

# e2e_send KEY...: tmux key names (Up, Enter, Escape, C-c) or literal text with -l.
e2e_send() { e2e_tmux send-keys "$@"; }

# e2e_cursor: "COLUMN ROW" of the pane's cursor.
e2e_cursor() {
  local position
  position=$(e2e_tmux display-message -p '#{cursor_x} #{cursor_y}')
  echo "$((${position% *} + 1)) $((${position#* } + 1))"
}

# e2e_row_colours N: one word "TEXT/BACKGROUND" per cell of row N, as the SGR codes tmux
# reports (39 and 49 for the terminal's defaults; 38;5;n and 48;5;n for other colours).
# Bold with one of the eight text colours counts as its bright form (90 to 97), as
# terminals with eight colours show it. tmux sends only changes, carried over from row to
# row, so the rows above are read too.
e2e_row_colours() {
  local fg=39 bg=49 bold=0 shown line i char rest params code k row=0
  local -a codes
  while IFS= read -r line; do
    row=$((row + 1))
    i=0
    while ((i < ${#line})); do
      char=${line:i:1}
      if [[ $char == $'\e' ]]; then
        rest=${line:i+2}
        params=${rest%%m*}
        i=$((i + 3 + ${#params}))
        IFS=';' read -ra codes <<<"${params:-0}"
        for ((k = 0; k < ${#codes[@]}; k++)); do
          code=${codes[k]}
          case $code in
            0 | '') fg=39 bg=49 bold=0 ;;
            1) bold=1 ;;
            22) bold=0 ;;
            3[0-79] | 9[0-7]) fg=$code ;;
            4[0-79] | 10[0-7]) bg=$code ;;
            38) fg="38;5;${codes[k + 2]}" k=$((k + 2)) ;;
            48) bg="48;5;${codes[k + 2]}" k=$((k + 2)) ;;
          esac
        done
      else
        if ((row == $1)); then
          shown=$fg
          [[ $bold == 1 && $fg == 3[0-7] ]] && shown=$((fg + 60))
          echo "$shown/$bg"
        fi
        i=$((i + 1))
      fi
    done
    ((row == $1)) && return 0
  done < <(e2e_screen_sgr)
}

# The SGR code tmux reports for console text colour N (0 to 15) and background N (0 to 7).
# The console numbers blue 1, red 4; the terminal numbers red 1, blue 4.
e2e_ansi() { echo $(((($1 & 1) << 2) | ($1 & 2) | (($1 & 4) >> 2))); }
e2e_sgr_fg() { if (($1 < 8)); then echo $((30 + $(e2e_ansi "$1"))); else echo $((90 + $(e2e_ansi $(($1 - 8))))); fi; }
e2e_sgr_bg() { echo $((40 + $(e2e_ansi "$1"))); }

# e2e_cells_are ROW COLUMN TEXT FG BG: TEXT stands at (COLUMN, ROW), every cell of it in
# console colours FG on BG. A blank shows no text colour, so only its background counts
# (terminals erase runs of blanks in the background colour alone).
e2e_cells_are() {
  local row=$1 column=$2 text=$3 fg bg i
  [[ $(e2e_text_at "$row" "$column" ${#text}) == "$text" ]] || return 1
  fg=$(e2e_sgr_fg "$4")
  bg=$(e2e_sgr_bg "$5")
  local -a cells
  mapfile -t cells < <(e2e_row_colours "$row")
  for ((i = 0; i < ${#text}; i++)); do
    if [[ ${text:i:1} == " " ]]; then
      ((column - 1 + i >= ${#cells[@]} && E2E_ERASED_CELLS_PASS)) && continue
      [[ ${cells[column - 1 + i]:-} == */"$bg" ]] || return 1
    else
      [[ ${cells[column - 1 + i]:-} == "$fg/$bg" ]] || return 1
    fi
  done
}

# e2e_expect_cells ROW COLUMN TEXT FG BG: as e2e_cells_are, failing the script otherwise.
e2e_expect_cells() {
  e2e_cells_are "$@" && return 0
  local -a cells
  mapfile -t cells < <(e2e_row_colours "$1")
  e2e_fail "row $1 column $2: want \"$3\" in colours $4 on $5;" \
    "found \"$(e2e_text_at "$1" "$2" ${#3})\" with codes ${cells[*]:$(($2 - 1)):${#3}}"
}

# e2e_expect_background ROW BG: every cell of ROW in the 80 columns of the console has
# console background BG.
e2e_expect_background() {
  local want=/$(e2e_sgr_bg "$2") cell count=0
  while IFS= read -r cell; do
    [[ $cell == *"$want" ]] || e2e_fail "row $1 column $((count + 1)): $cell, want background $2"
    count=$((count + 1))
  done < <(e2e_row_colours "$1" | head -n 80)
  ((E2E_ERASED_CELLS_PASS || count == 80)) || e2e_fail "row $1: cells missing from the capture"
}

# e2e_wait_cells ROW COLUMN TEXT FG BG: waits until e2e_cells_are holds.
e2e_wait_cells() { e2e_wait_until "\"$3\" at row $1 column $2 in $4 on $5" e2e_cells_are "$@"; }

# ---- Driving the menu ----

# e2e_run_entry MOVES: moves the highlight MOVES rows (negative: up) and presses Enter.
e2e_run_entry() {
  local moves=$1 key=Down
  ((moves < 0)) && key=Up moves=$((-moves))
  local i
  for ((i = 0; i < moves; i++)); do e2e_send $key; done
  e2e_send Enter
}

# e2e_open_and_list NAME TOTAL: on a fresh start, with Open file highlighted, opens NAME and
# lists it, until "Total: TOTAL" shows.
e2e_open_and_list() {
  e2e_wait_for "Textures list:"
  e2e_send Enter
  e2e_wait_for "File name:"
  e2e_send -l "$1"
  e2e_send Enter
  e2e_wait_gone "File name:"
  e2e_run_entry 4  # List brush textures
  e2e_wait_for "Total: $2"
}

# e2e_write_large_brush FILE: about 100 MB, textures A, B, C in turn, so that splitting and
# saving take a good fraction of a second.
e2e_write_large_brush() {
  awk 'BEGIN {
    printf "Begin PolyList\r\n"
    for (i = 0; i < 600000; i++) {
      printf "   Begin Polygon Texture=%s Flags=32\r\n", substr("ABC", i % 3 + 1, 1)
      printf "      Origin   +%05d.000000,+00000.000000,+00000.000000\r\n", i % 100000
      printf "      Vertex   +%05d.000000,+00128.000000,+00000.000000\r\n", i % 100000
      printf "   End Polygon\r\n"
    }
    printf "End PolyList\r\n"
  }' >"$1"
}

# ---- The end of the program ----

# e2e_wait_exit: waits for the program to end and prints its exit code.
e2e_wait_exit() {
  e2e_wait_until "the program to end" test -s "$E2E_RCFILE"
  cat "$E2E_RCFILE"
}

e2e_expect_exit_code() {
  local code
  code=$(e2e_wait_exit)
  [[ $code == "$1" ]] || e2e_fail "exit code $code, want $1"
}

# e2e_program_pid: the process id of the program inside the pane's shell.
e2e_program_pid() {
  local shell_pid
  shell_pid=$(e2e_tmux display-message -p '#{pane_pid}')
  pgrep -P "$shell_pid" -x "$(basename "$E2E_BINARY" | cut -c1-15)"
}

# e2e_expect_normal_screen: the alternate screen is left and the shell's screen is back.
e2e_expect_normal_screen() {
  e2e_screen_has "e2e: shell screen" || e2e_fail "the shell's screen did not come back"
  e2e_screen_lacks "Textures list:" || e2e_fail "the program's screen stayed"
}
