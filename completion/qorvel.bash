# bash completion for qorvel: the options, file names for FILE and --output=, and for
# --regroup= the slot numbers and texture names of the FILE on the line, as ORDER takes them.
# It needs nothing but bash; installed as share/bash-completion/completions/qorvel it is
# loaded on demand, and it may also be sourced from ~/.bashrc.

# The words of the line as the program will see them: bash splits "--regroup=a:b" at "=" and
# ":", and these pieces are joined again where nothing stands between them on the line.
# Sets _qorvel_words and _qorvel_cword (the index of the word under the cursor).
_qorvel_join_words() {
  local line=${COMP_LINE-} piece i glued
  _qorvel_words=()
  _qorvel_cword=0
  for ((i = 0; i < ${#COMP_WORDS[@]}; i++)); do
    piece=${COMP_WORDS[i]}
    glued=1
    [[ $line == [[:space:]]* ]] && glued=0
    line=${line#"${line%%[![:space:]]*}"}
    line=${line#"$piece"}
    if ((i > 0 && glued)) && [[ $piece == [=:]* || ${_qorvel_words[-1]} == *[=:] ]]; then
      _qorvel_words[-1]+=$piece
    else
      _qorvel_words+=("$piece")
    fi
    ((i == COMP_CWORD)) && _qorvel_cword=$((${#_qorvel_words[@]} - 1))
  done
}

# Sets REPLY to the shell word $1 with its quotes and escapes taken away (and a leading ~
# expanded). A word that would expand anything else or run a command is refused (status 1).
_qorvel_dequote() {
  local safe='^([^$`;&|<>()'\''"\\[:space:]]|\\.|'\''[^'\'']*'\''|"([^"$`\\]|\\.)*")*$'
  REPLY=
  [[ $1 =~ $safe ]] || return 1
  eval "REPLY=$1" 2>/dev/null
}

# The opening quote of $1 that is still open at its end: sets _qorvel_quote to the quote
# character (empty when none is open) and _qorvel_quote_at to its index.
_qorvel_open_quote() {
  local word=$1 i c
  _qorvel_quote=
  _qorvel_quote_at=-1
  for ((i = 0; i < ${#word}; i++)); do
    c=${word:i:1}
    if [[ -z $_qorvel_quote ]]; then
      case $c in
        \\) ((i++)) ;;
        \' | \") _qorvel_quote=$c _qorvel_quote_at=$i ;;
      esac
    elif [[ $c == "$_qorvel_quote" ]]; then
      _qorvel_quote=
    elif [[ $c == \\ && $_qorvel_quote == \" ]]; then
      ((i++))
    fi
  done
}

# Sets REPLY to text $1 written as it must stand inside the open quote $2 (none, ' or ").
_qorvel_quote_as() {
  case $2 in
    \') REPLY=${1//\'/\'\\\'\'} ;;
    \")
      REPLY=${1//\\/\\\\}
      REPLY=${REPLY//\"/\\\"}
      REPLY=${REPLY//\$/\\\$}
      REPLY=${REPLY//\`/\\\`}
      ;;
    *)
      # A comma needs no backslash, and ORDER reads better without.
      printf -v REPLY %q "$1"
      [[ $REPLY == \$\'* ]] || REPLY=${REPLY//\\,/,}
      ;;
  esac
}

# A texture name as --list prints it, written as an ORDER item: a comma is \x2c, and a name
# of digits only has its first digit escaped so that it is not taken for a slot number.
_qorvel_order_item() {
  REPLY=${1//,/\\x2c}
  if [[ $REPLY =~ ^[0-9]+$ ]]; then REPLY="\\x3${REPLY:0:1}${REPLY:1}"; fi
}

# The FILE operand on the line (the word under the cursor is an option): sets REPLY to it
# without its quotes, or fails.
_qorvel_file_operand() {
  local i word ended=0
  for ((i = 1; i < ${#_qorvel_words[@]}; i++)); do
    word=${_qorvel_words[i]}
    if ((!ended)) && [[ $word == -- ]]; then
      ended=1
    elif ((ended)) || [[ $word != -?* ]]; then
      _qorvel_dequote "$word"
      return
    fi
  done
  return 1
}

# Sets _qorvel_slots and _qorvel_names from `PROGRAM --list FILE`: one entry per "N. NAME"
# line; slots 1 to 8 with no names when there is no readable brush on the line. Standard
# input is never read: "-" and anything but a regular file are not listed.
_qorvel_table() {
  local program=$1 file line
  _qorvel_slots=()
  _qorvel_names=()
  if _qorvel_file_operand && file=$REPLY && [[ $file != - && -f $file ]]; then
    while IFS= read -r line; do
      [[ $line =~ ^([0-9]+)\.\ (.*)$ ]] || continue
      _qorvel_slots+=("${BASH_REMATCH[1]}")
      _qorvel_names+=("${BASH_REMATCH[2]}")
    done < <("$program" --list -- "$file" </dev/null 2>/dev/null)
  fi
  ((${#_qorvel_slots[@]})) || _qorvel_slots=(1 2 3 4 5 6 7 8)
}

# True when the ORDER items $2... name slot $1 by number or texture $1's name by the item
# written for it ($3 in _qorvel_order_item's form).
_qorvel_slot_named() {
  local slot=$1 item=$2 done_item
  shift 2
  for done_item; do
    [[ $done_item =~ ^[0-9]+$ && $((10#$done_item)) == "$slot" ]] && return 0
    [[ -n $item && $done_item == "$item" ]] && return 0
  done
  return 1
}

# The ORDER items that could follow, for the ORDER typed so far ($1, without its quotes):
# the slots the part before the last comma has not named yet, by number and by name, that
# begin with the part after it. Sets _qorvel_items.
_qorvel_order_items() {
  local typed=$1 program=$2 partial done_items=() i item
  partial=${typed##*,}
  [[ $typed == *,* ]] && IFS=, read -ra done_items <<<"${typed%,*}"
  _qorvel_table "$program"
  _qorvel_items=()
  for ((i = 0; i < ${#_qorvel_slots[@]}; i++)); do
    item=
    [[ -n ${_qorvel_names[i]-} ]] && _qorvel_order_item "${_qorvel_names[i]}" && item=$REPLY
    _qorvel_slot_named "${_qorvel_slots[i]}" "$item" "${done_items[@]}" && continue
    [[ ${_qorvel_slots[i]} == "$partial"* ]] && _qorvel_items+=("${_qorvel_slots[i]}")
    [[ -n $item && $item == "$partial"* ]] && _qorvel_items+=("$item")
  done
}

# What readline completes of the word under the cursor, whose text from the option's value
# on is $1: the text after the last "=" or ":" bash split the word at, or after a quote
# still open. Sets _qorvel_typed to $1 without its quotes (an open quote closed),
# _qorvel_kept to the length of its part before that text (which stays on the line as it
# is) and _qorvel_quote to the open quote; fails on a word that is not plain text.
_qorvel_completed_text() {
  local piece=${COMP_WORDS[COMP_CWORD]} tail
  [[ $piece =~ ^[=:]+$ ]] && piece=
  _qorvel_open_quote "$piece"
  tail=${piece:_qorvel_quote_at+1}
  _qorvel_dequote "$1$_qorvel_quote" || return
  _qorvel_typed=$REPLY
  case $_qorvel_quote in
    \') REPLY=$tail ;;
    \") _qorvel_dequote "\"$tail\"" || return ;;
    *) _qorvel_dequote "$tail" || return ;;
  esac
  _qorvel_kept=$((${#_qorvel_typed} - ${#REPLY}))
  ((_qorvel_kept >= 0))
}

# COMPREPLY for the value of --regroup=, $1: the ORDER typed so far completed by each item
# that could follow, written as the completed text stands on the line.
_qorvel_complete_order() {
  local item done_part
  _qorvel_completed_text "$1" || return
  done_part=${_qorvel_typed%"${_qorvel_typed##*,}"}
  _qorvel_order_items "$_qorvel_typed" "$2"
  for item in "${_qorvel_items[@]}"; do
    item=$done_part$item
    _qorvel_quote_as "${item:_qorvel_kept}" "$_qorvel_quote"
    COMPREPLY+=("$REPLY")
  done
}

# COMPREPLY for a file name, $1: the files and folders that begin with it.
_qorvel_complete_file() {
  local name
  _qorvel_completed_text "$1" || return
  compopt -o filenames 2>/dev/null
  while IFS= read -r name; do
    COMPREPLY+=("${name:_qorvel_kept}")
  done < <(compgen -f -- "$_qorvel_typed")
}

# COMPREPLY for an option: those not on the line yet that go with those that are.
_qorvel_complete_option() {
  local word=$1 options=() given
  given=" ${_qorvel_words[*]:0:_qorvel_cword} ${_qorvel_words[*]:_qorvel_cword+1} "
  if [[ $given != *" --regroup="* ]]; then
    [[ $given != *" --list "* ]] && options+=(--list)
    [[ $given != *" --counts "* ]] && options+=(--counts)
  fi
  if [[ $given != *" --list "* && $given != *" --counts "* ]]; then
    [[ $given != *" --regroup="* ]] && options+=(--regroup=)
    [[ $given != *" --output="* ]] && options+=(--output=)
    [[ $given != *" --lossy "* ]] && options+=(--lossy)
  fi
  options+=(--help --version)
  mapfile -t COMPREPLY < <(compgen -W "${options[*]}" -- "$word")
  [[ ${COMPREPLY[*]} == *= ]] && compopt -o nospace 2>/dev/null
}

_qorvel() {
  local _qorvel_words _qorvel_cword _qorvel_quote _qorvel_quote_at _qorvel_typed _qorvel_kept
  local _qorvel_slots _qorvel_names _qorvel_items REPLY i
  COMPREPLY=()
  _qorvel_join_words
  local word=${_qorvel_words[_qorvel_cword]}
  for ((i = 1; i < _qorvel_cword; i++)); do
    if [[ ${_qorvel_words[i]} == -- ]]; then
      _qorvel_complete_file "$word"
      return
    fi
  done
  # The program on the line lists the brush, so that its table is the one it will regroup.
  _qorvel_dequote "${COMP_WORDS[0]}" || REPLY=${COMP_WORDS[0]}
  local program=$REPLY
  case $word in
    --regroup=*) _qorvel_complete_order "${word#--regroup=}" "$program" ;;
    --output=*) _qorvel_complete_file "${word#--output=}" ;;
    -*) _qorvel_complete_option "$word" ;;
    *) _qorvel_complete_file "$word" ;;
  esac
}

complete -F _qorvel qorvel
