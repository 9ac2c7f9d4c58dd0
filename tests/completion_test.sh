#!/usr/bin/env bash
# The bash completion: the completion function run on command lines with COMP_WORDS,
# COMP_CWORD, COMP_LINE and COMP_POINT set as bash sets them, its COMPREPLY compared with
# the replies wanted; then a few lines completed by Tab in an interactive bash in tmux and
# run, so that the completed ORDER is one the program takes.
# Usage: bash completion_test.sh PATH-TO-QORVEL PATH-TO-COMPLETION-SCRIPT

COMPLETION=$(readlink -f "$2")
source "$(dirname "$0")/completion_lib.sh" "$1"

# shellcheck source=/dev/null
source "$COMPLETION"

# Sets `pieces` to the words bash makes of $1 for completion: blanks end a word outside
# quotes, and a run of "=" or ":" outside quotes is a word of its own.
split_like_bash() {
  local text=$1 i c word='' quote=''
  pieces=()
  for ((i = 0; i < ${#text}; i++)); do
    c=${text:i:1}
    if [[ -n $quote ]]; then
      word+=$c
      if [[ $c == "$quote" ]]; then
        quote=''
      elif [[ $quote == '"' && $c == \\ ]]; then
        word+=${text:i+1:1}
        ((i++))
      fi
    elif [[ $c == ' ' ]]; then
      [[ -n $word ]] && pieces+=("$word")
      word=''
    elif [[ $c == [=:] ]]; then
      [[ -n $word && ! $word =~ ^[=:]+$ ]] && pieces+=("$word") && word=''
      word+=$c
    else
      [[ $word =~ ^[=:]+$ ]] && pieces+=("$word") && word=''
      if [[ $c == \\ ]]; then
        word+=$c${text:i+1:1}
        ((i++))
      else
        [[ $c == [\'\"] ]] && quote=$c
        word+=$c
      fi
    fi
  done
  pieces+=("$word")
}

# check DESCRIPTION LINE REPLY...: completes LINE with the cursor at its "^" (at its end
# when it has none) and compares COMPREPLY with the replies given, in their order.
check() {
  local description=$1 line=$2 before after words
  shift 2
  before=${line%%^*}
  after=${line#"$before"}
  after=${after#^}
  split_like_bash "$before"
  words=("${pieces[@]}")
  COMP_CWORD=$((${#words[@]} - 1))
  if [[ -n $after ]]; then
    split_like_bash "${after# }"
    words+=("${pieces[@]}")
  fi
  COMP_WORDS=("${words[@]}")
  COMP_LINE=$before$after
  COMP_POINT=${#before}
  COMPREPLY=()
  _qorvel
  local got want
  got=$(printf '[%s] ' "${COMPREPLY[@]}")
  want=$(printf '[%s] ' "$@")
  ((${#COMPREPLY[@]})) || got=''
  (($#)) || want=''
  if [[ $got != "$want" ]]; then
    fail "$description: $line"
    echo "  want: $want" >&2
    echo "  got:  $got" >&2
  fi
}

all_slots=(1 2 3 4 5 6 7 8)
check "every option" 'qorvel --' --list --counts --regroup= --output= --lossy --help --version
check "options by their start" 'qorvel --l' --list --lossy
check "an option on the line is not offered again" 'qorvel --lossy --l' --list
check "--list takes only --counts" 'qorvel --list brush.t3d --' --counts --help --version
check "--counts takes only --list" 'qorvel --counts brush.t3d --' --list --help --version
check "--regroup= takes no --counts" 'qorvel --regroup=1 --c'
check "an option typed whole" 'qorvel --list' --list
check "with --regroup, --output" 'qorvel --regroup=1 --o' --output=
check "FILE" 'qorvel --regroup=1 br' brush.t3d
check "--output=" 'qorvel --regroup=1 --output=ot^ brush.t3d' other.t3d
check "after --, a name that begins with -" 'qorvel --list -- -d' -dash.t3d
check "--regroup= with FILE after it" 'qorvel --regroup=^ brush.t3d' \
  1 '\<IFCDefault\>' 2 Wall 3 WallTrim 4 'a\\x2cb' 5 '\\x312' 6 'x\\\\y' 7 'Pkg:Wall' 8 'q\"\$x'
check "FILE before --regroup=" 'qorvel brush.t3d --regroup=W' Wall WallTrim
check "FILE after --" 'qorvel --regroup=W^ -- brush.t3d' Wall WallTrim
check "a name with a comma" 'qorvel brush.t3d --regroup=a' 'a\\x2cb'
check "a name of digits" 'qorvel brush.t3d --regroup=\\x3' '\\x312'
check "a name with a backslash" 'qorvel brush.t3d --regroup=x' 'x\\\\y'
check "after a comma, the named slots left out" 'qorvel brush.t3d --regroup=Wall,2,W' \
  Wall,2,WallTrim
check "a slot named by number is left out by name" 'qorvel brush.t3d --regroup=02,W' \
  02,WallTrim
check "after a colon, the text after it" 'qorvel brush.t3d --regroup=Pkg:' Wall
check "an escaped character typed" 'qorvel brush.t3d --regroup=\<' '\<IFCDefault\>'
check "in an open single quote" "qorvel brush.t3d --regroup='Wall,<" 'Wall,<IFCDefault>'
check "in an open double quote" 'qorvel brush.t3d --regroup="x' 'x\\\\y'
check "a quote and a dollar in an open double quote" 'qorvel brush.t3d --regroup="q' 'q\"\$x'
check "a quote and a dollar" 'qorvel brush.t3d --regroup=q' 'q\"\$x'
check "no FILE: slots 1 to 8" 'qorvel --regroup=' "${all_slots[@]}"
check "no FILE, after a comma" 'qorvel --regroup=3,' 3,1 3,2 3,4 3,5 3,6 3,7 3,8
check "FILE - is not read" 'qorvel --regroup=^ -' "${all_slots[@]}"
check "FILE that is no brush" 'qorvel --regroup=^ other.t3d' "${all_slots[@]}"
check "FILE that is a folder" 'qorvel --regroup=^ out' "${all_slots[@]}"
check "the program on the line lists FILE" 'lister --regroup=w^ brush.t3d' 'with\ blank'
check "a quote in a name" 'lister --regroup=i^ brush.t3d' "it\\'s"
check "slots beyond eight" 'lister --regroup=1^ brush.t3d' 1 10
# shellcheck disable=SC2016
check "a word that would run a command" 'qorvel brush.t3d --regroup=$(touch${IFS}ran)W'
[[ -e ran ]] && fail "completing a word ran the command in it"

# A FILE that is a named pipe is not listed: listing it would wait for a writer. The check
# runs beside the Tab checks below; it must be over by their end.
mkfifo pipe
(
  failures=0
  check "FILE that is a named pipe" 'qorvel --regroup=^ pipe' "${all_slots[@]}"
  exit "$failures"
) &
pipe_check=$!

# ---- Tab in an interactive bash ----
printf 'PS1="prompt> "\nunset HISTFILE\nsource %q\n' "$COMPLETION" >"$DIR/bashrc"
if completion_start_shell "bash --rcfile '$DIR/bashrc' -i"; then
  tab 'qorvel brush.t3d --regroup=\<I' 'qorvel brush.t3d --regroup=\<IFCDefault\> '
  tab 'qorvel brush.t3d --regroup=a' 'qorvel brush.t3d --regroup=a\\x2cb '
  tab 'qorvel brush.t3d --regroup=Wall,\\x' 'qorvel brush.t3d --regroup=Wall,\\x312 '
  tab 'qorvel brush.t3d --regroup=Pkg:' 'qorvel brush.t3d --regroup=Pkg:Wall '
  tab "qorvel brush.t3d --regroup='<" "qorvel brush.t3d --regroup='<IFCDefault>' "
  tab 'qorvel brush.t3d --regroup="x' 'qorvel brush.t3d --regroup="x\\\\y" '
  tab 'qorvel brush.t3d --regroup="q' 'qorvel brush.t3d --regroup="q\"\$x" '
fi

kill -0 "$pipe_check" 2>/dev/null && fail "the completion waits on a named pipe"
exec 5<>pipe 5>&-  # lets a reader that waits on the pipe read its end
wait "$pipe_check" || fail "the check of a named pipe"

completion_end "bash completion"
