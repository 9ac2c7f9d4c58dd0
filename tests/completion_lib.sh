# Shared by the completion tests: a folder with a brush whose texture names the shell or
# ORDER must quote, the built program first on PATH, and an interactive shell in tmux that
# completes by Tab. Source it with the program's path in $1:
#
#   source "$(dirname "$0")/completion_lib.sh" "$1"
#   completion_start_shell "bash --rcfile ... -i"
#   tab 'qorvel brush.t3d --regroup=a' 'qorvel brush.t3d --regroup=a\\x2cb '
#   completion_end

set -u
BINARY=$(readlink -f "$1")
DIR=$(mktemp -d "${TMPDIR:-/tmp}/qorvel-completion.XXXXXX")
SOCKET=qorvel-completion-$$
trap 'tmux -L "$SOCKET" kill-server 2>/dev/null; rm -rf "$DIR"' EXIT
export LC_ALL=C.UTF-8
export XDG_CONFIG_HOME=$DIR/config
mkdir -p "$DIR/bin" "$DIR/work" "$XDG_CONFIG_HOME"
ln -s "$BINARY" "$DIR/bin/qorvel"
export PATH=$DIR/bin:$PATH
cd "$DIR/work" || exit 1
failures=0

# A brush with one polygon per texture, in this order: names the shell or ORDER must quote.
textures=('<IFCDefault>' Wall WallTrim 'a,b' 12 'x\y' 'Pkg:Wall' 'q"$x')
{
  printf 'Begin PolyList\r\n'
  for texture in "${textures[@]}"; do
    printf '   Begin Polygon Texture=%s Flags=32\r\n' "$texture"
    printf '      Origin   +00001.0,+0.0,+0.0\r\n   End Polygon\r\n'
  done
  printf 'End PolyList\r\n'
} >brush.t3d
printf 'no polygon list here\n' >other.t3d
: >-dash.t3d
mkdir out

# A program that lists what no brush can hold (a blank in a name, a quote) and more slots
# than the screen's eight, for the completion to take whatever --list prints.
cat >"$DIR/bin/lister" <<'EOF'
#!/bin/sh
[ "$1" = --list ] || exit 2
printf '1. with blank\n2. it'"'"'s\n'
for slot in 3 4 5 6 7 8 9; do printf '%s. T%s\n' "$slot" "$slot"; done
printf '10. Ten\n'
EOF
chmod +x "$DIR/bin/lister"

# ---- The interactive shell ----

screen_has() { tmux -L "$SOCKET" capture-pane -p | grep -qF -- "$1"; }
wait_for() {
  local deadline=$((SECONDS + 10))
  until screen_has "$1"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# completion_start_shell COMMAND: an interactive shell in tmux, its prompt "prompt> ";
# COMMAND runs with the test's PATH, HOME the test's folder.
completion_start_shell() {
  tmux -L "$SOCKET" -f /dev/null new-session -d -x 200 -y 50 -c "$DIR/work" \
    "env -i PATH='$PATH' HOME='$DIR' LC_ALL=C.UTF-8 XDG_CONFIG_HOME='$XDG_CONFIG_HOME' TERM=xterm $1"
  wait_for 'prompt>' || { fail "the interactive shell did not start: $1"; return 1; }
}

# tab [-n] TYPED COMPLETED [KEY...]: types TYPED, presses the tmux KEYs (to move the cursor)
# and Tab, and waits for COMPLETED on the line (blanks at its end show only once more
# follows). Then the line is run into out/o.t3d, and the run must end with 0. With -n, an
# "@" is typed where the cursor stands, COMPLETED shows where ("--lossy @"), and the line
# is erased. The shell's exit status of the last command is $STATUS_WORD.
runs=0
STATUS_WORD='${?}'
tab() {
  local run=1
  [[ $1 == -n ]] && run=0 && shift
  tmux -L "$SOCKET" send-keys -l "$1"
  (($# > 2)) && tmux -L "$SOCKET" send-keys "${@:3}"
  tmux -L "$SOCKET" send-keys Tab
  if ((!run)); then
    tmux -L "$SOCKET" send-keys -l '@'
    wait_for "$2" || {
      fail "Tab after $1: want $2"
      tmux -L "$SOCKET" capture-pane -p >&2
    }
    tmux -L "$SOCKET" send-keys C-e C-u
    return
  fi
  if ! wait_for "${2% }"; then
    fail "Tab after $1: want $2"
    tmux -L "$SOCKET" capture-pane -p >&2
    tmux -L "$SOCKET" send-keys C-u
    return
  fi
  runs=$((runs + 1))
  tmux -L "$SOCKET" send-keys -l -- "--output=out/o.t3d; echo \"rc=$STATUS_WORD:run $runs\""
  tmux -L "$SOCKET" send-keys Enter
  if ! wait_for "rc=0:run $runs" || ! screen_has "$2--output="; then
    fail "the completed line $2 did not run"
    tmux -L "$SOCKET" capture-pane -p >&2
  fi
}

# completion_end: the test's verdict, from the failures counted.
completion_end() {
  ((failures == 0)) || exit 1
  echo "PASS: $1"
}
