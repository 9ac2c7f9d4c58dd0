#!/usr/bin/env bash
# The fish completion, by Tab in an interactive fish in tmux that loads it from its folder:
# the options, FILE, and --regroup='s slots and textures, escaped as ORDER takes them and
# quoted by fish; the lines that name FILE are run, so the program takes their ORDER. A
# command substitution on the line is never run, nor a FILE that is no regular file read.
# Usage: bash completion_fish_test.sh PATH-TO-QORVEL PATH-TO-qorvel.fish

FOLDER=$(dirname "$(readlink -f "$2")")
source "$(dirname "$0")/completion_lib.sh" "$1"
STATUS_WORD='$status'

mkdir -p "$XDG_CONFIG_HOME/fish"
cat >"$XDG_CONFIG_HOME/fish/config.fish" <<FISH
function fish_prompt; echo -n 'prompt> '; end
set -g fish_greeting ''
set -g fish_autosuggestion_enabled 0
set -p fish_complete_path ${FOLDER@Q}
FISH
mkfifo pipe
mkdir "$DIR/lister"
cp "$DIR/bin/lister" "$DIR/lister/qorvel"

# never_runs TYPED: Tab after TYPED, whose substitutions would make a file "ran*", makes none.
never_runs() {
  tmux -L "$SOCKET" send-keys -l "$1"
  tmux -L "$SOCKET" send-keys Tab
  tmux -L "$SOCKET" send-keys -l '@'
  wait_for '@' || fail "Tab after $1 did not return"
  if compgen -G 'ran*' >/dev/null; then
    fail "Tab after $1 ran a command on the line"
    rm -f ran*
  fi
  tmux -L "$SOCKET" send-keys C-e C-u
}

if completion_start_shell "fish -i"; then
  tab -n 'qorvel --lo' 'qorvel --lossy @'
  tab -n 'qorvel --re' 'qorvel --regroup=@'
  tab -n 'qorvel --regroup=1 --outp' 'qorvel --regroup=1 --output=@'
  tab -n 'qorvel --regroup=1 --output=ot' 'qorvel --regroup=1 --output=other.t3d @'
  tab -n 'qorvel --list br' 'qorvel --list brush.t3d @'
  tab -n 'qorvel --list brush.t3d --l' 'qorvel --list brush.t3d --l@'
  tab -n 'qorvel --list brush.t3d --c' 'qorvel --list brush.t3d --counts @'
  tab -n 'qorvel --regroup=1 --c' 'qorvel --regroup=1 --c@'
  tab -n 'qorvel --list -- -d' 'qorvel --list -- -dash.t3d @'
  tab 'qorvel brush.t3d --regroup=\<I' 'qorvel brush.t3d --regroup=\<IFCDefault\> '
  tab 'qorvel brush.t3d --regroup=a' 'qorvel brush.t3d --regroup=a\\x2cb '
  tab 'qorvel brush.t3d --regroup=Wall,W' 'qorvel brush.t3d --regroup=Wall,WallTrim '
  tab 'qorvel brush.t3d --regroup=Pkg:' 'qorvel brush.t3d --regroup=Pkg:Wall '
  tab 'qorvel brush.t3d --regroup=x' 'qorvel brush.t3d --regroup=x\\\\y '
  tab 'qorvel brush.t3d --regroup=q' 'qorvel brush.t3d --regroup=q\"\$x '
  tab "qorvel brush.t3d --regroup='<" "qorvel brush.t3d --regroup='<IFCDefault>' "
  tab 'qorvel brush.t3d --regroup="x' 'qorvel brush.t3d --regroup="x\\\\y" '
  tab -n 'qorvel brush.t3d --regroup=\\x3 --lossy' 'qorvel brush.t3d --regroup=\\x312 @--lossy' \
    Left Left Left Left Left Left Left Left
  tab -n 'qorvel brush.t3d --regroup=02,W' 'qorvel brush.t3d --regroup=02,WallTrim @'
  tab -n 'qorvel --regroup=1,2,3,4,5,6,7,' 'qorvel --regroup=1,2,3,4,5,6,7,8 @'
  tab -n 'qorvel -- brush.t3d --regroup=8,3,4,5,6,7,W' \
    'qorvel -- brush.t3d --regroup=8,3,4,5,6,7,W@'
  tab -n 'qorvel brush.t3d --regroup=8,3,4,5,6,7,W' 'qorvel brush.t3d --regroup=8,3,4,5,6,7,Wall @'
  # FILE -, a folder and a named pipe are not read: slots 1 to 8.
  for file in - out pipe; do
    tab -n "qorvel $file --regroup=1,2,3,4,5,6,7," "qorvel $file --regroup=1,2,3,4,5,6,7,8 @"
  done
  # The program on the line lists FILE; fish finds the completion by the program's own name.
  tab -n '../lister/qorvel brush.t3d --regroup=10' '../lister/qorvel brush.t3d --regroup=10 @'
  tab -n '../lister/qorvel brush.t3d --regroup=w' \
    '../lister/qorvel brush.t3d --regroup=with\ blank @'
  tab -n '../lister/qorvel brush.t3d --regroup=i' "../lister/qorvel brush.t3d --regroup=it\\'s @"
  # shellcheck disable=SC2016
  never_runs 'qorvel brush.t3d --regroup=(touch ran1)W'
  # shellcheck disable=SC2016
  never_runs 'qorvel brush.t3d --regroup=$(touch ran2)W'
  never_runs 'qorvel (touch ran3; echo brush.t3d) --regroup=W'
  # shellcheck disable=SC2016
  never_runs 'qorvel "$(touch ran4)brush.t3d" --regroup=W'
fi
completion_end "fish completion"
