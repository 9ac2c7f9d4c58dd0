#!/usr/bin/env bash
# The zsh completion, by Tab in an interactive zsh in tmux that loads it from its folder:
# the options, FILE, and --regroup='s slots and textures, escaped as ORDER takes them and
# quoted for the shell; the lines that name FILE are run, so the program takes their ORDER.
# Usage: bash completion_zsh_test.sh PATH-TO-QORVEL PATH-TO-_qorvel

FOLDER=$(dirname "$(readlink -f "$2")")
source "$(dirname "$0")/completion_lib.sh" "$1"

cat >"$DIR/.zshrc" <<ZSHRC
PS1='prompt> '
fpath=(${FOLDER@Q} \$fpath)
autoload -Uz compinit
compinit -u -D
compdef _qorvel lister
ZSHRC
if completion_start_shell "ZDOTDIR='$DIR' zsh -d -i"; then
  tab -n 'qorvel --lo' 'qorvel --lossy @'
  tab -n 'qorvel --regroup=1 --outp' 'qorvel --regroup=1 --output=@'
  tab -n 'qorvel --list br' 'qorvel --list brush.t3d @'
  tab -n 'qorvel --list brush.t3d --l' 'qorvel --list brush.t3d --l@'
  tab -n 'qorvel --list brush.t3d --c' 'qorvel --list brush.t3d --counts @'
  tab -n 'qorvel --regroup=1 --c' 'qorvel --regroup=1 --c@'
  tab 'qorvel brush.t3d --regroup=\<I' 'qorvel brush.t3d --regroup=\<IFCDefault\> '
  tab 'qorvel brush.t3d --regroup=a' 'qorvel brush.t3d --regroup=a\\x2cb '
  tab 'qorvel brush.t3d --regroup=Wall,W' 'qorvel brush.t3d --regroup=Wall,WallTrim '
  tab 'qorvel brush.t3d --regroup=Pkg:' 'qorvel brush.t3d --regroup=Pkg:Wall '
  tab 'qorvel brush.t3d --regroup=x' 'qorvel brush.t3d --regroup=x\\\\y '
  tab 'qorvel brush.t3d --regroup="q' 'qorvel brush.t3d --regroup=q\"\$x '
  tab -n 'qorvel --regroup=\\x3 brush.t3d' 'qorvel --regroup=\\x312 @ brush.t3d' \
    Left Left Left Left Left Left Left Left Left Left
  tab -n 'qorvel --regroup=1,2,3,4,5,6,7,' 'qorvel --regroup=1,2,3,4,5,6,7,8 @'
  tab -n 'qorvel --regroup=8,3,4,5,6,7,W brush.t3d' \
    'qorvel --regroup=8,3,4,5,6,7,Wall @ brush.t3d' Left Left Left Left Left Left Left Left Left Left
  tab -n 'lister brush.t3d --regroup=10' 'lister brush.t3d --regroup=10 @'
  tab -n 'lister brush.t3d --regroup=w' 'lister brush.t3d --regroup=with\ blank @'
fi
completion_end "zsh completion"
