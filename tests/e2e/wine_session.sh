#!/usr/bin/env bash
# qorvel.exe under wine in an 80x25 tmux session. The first start from a new path writes
# the console profile into wine's registry under HKEY_CURRENT_USER\console\ and asks for a
# restart; the second start shows the main screen in its colours; then open, list, split,
# change order, Save as and Delete texture files work, and Esc ends;
# Ctrl+C ends a new run with the code of a console program ended by Ctrl+C; a second
# program in the folder neither saves nor deletes the work files the first holds; a console
# shrunk below 80x25 shows a notice and gets its whole screen back once large enough. The
# script options leave no work file, and report a standard output that takes nothing.
# Usage: bash wine_session.sh <qorvel.exe> <wine prefix>
# Registered by the windows build, not picked up by the native one (no _test.sh suffix).
set -euo pipefail

exe=$(realpath "$1")
prefix=$(realpath -m "$2")
wine_run=$(dirname "$(realpath "$0")")/../../cmake/wine-run.sh
work=$(mktemp -d)
socket=qorvel-wine-e2e-$$

tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
# The resize check below points the prefix's "comspec" at a helper; never leave it there.
forget_comspec() {
  "$wine_run" "$prefix" reg delete 'HKCU\Environment' /v COMSPEC /f >/dev/null 2>&1 || true
}
cleanup() {
  tmux_ kill-server 2>/dev/null || true
  [[ -z ${comspec_set:-} ]] || forget_comspec
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "--- screen:" >&2
  tmux_ capture-pane -p -t e2e >&2 2>/dev/null || true
  exit 1
}

screen_text() { tmux_ capture-pane -p -t e2e; }
screen_colours() { tmux_ capture-pane -p -e -t e2e; }

# A copy of the executable in a new directory has a path no profile was written for yet.
cp "$exe" "$work/qorvel.exe"
# Creating the prefix takes a while; do it before anything is timed.
"$wine_run" "$prefix" cmd /c exit >/dev/null 2>&1 || true

start() {
  tmux_ kill-server 2>/dev/null || true
  rm -f "$work/rc"
  # A server still going down makes the first connection fail: try again.
  local attempt
  for attempt in 1 2 3 4 5; do
    tmux_ new-session -d -s e2e -x 80 -y 25 -c "$work" \
      "'$wine_run' '$prefix' ./qorvel.exe; echo \$? > '$work/rc'; sleep 600" 2>/dev/null && return
    sleep 0.2
  done
  fail "tmux could not start a session"
}

# wine's console may drop a key that comes in the first moments after the program has drawn
# its first screen, so a new start is given a second before the first key.
wait_for_start() {
  wait_for_text "$1" "$2"
  sleep 1
}

wait_for_text() {
  local deadline=$((SECONDS + $2))
  until screen_text | grep -qF -- "$1"; do
    ((SECONDS < deadline)) || fail "\"$1\" did not appear"
    sleep 0.1
  done
}

wait_for_end() {
  local deadline=$((SECONDS + $1))
  until [[ -s $work/rc ]]; do
    ((SECONDS < deadline)) || fail "the program did not end"
    sleep 0.1
  done
  cat "$work/rc"
}

# Waits up to $2 seconds for file $1 to exist with some content.
wait_for_file() {
  local deadline=$((SECONDS + $2))
  until [[ -s $work/$1 ]]; do
    ((SECONDS < deadline)) || fail "$1 was not written"
    sleep 0.1
  done
}

# Waits up to $2 seconds for file $1 to be gone.
wait_for_no_file() {
  local deadline=$((SECONDS + $2))
  while [[ -e $work/$1 ]]; do
    ((SECONDS < deadline)) || fail "$1 was not deleted"
    sleep 0.1
  done
}

# Keys go one at a time with a gap: wine reads a key sent right after Esc as Alt+key.
keys() {
  for key in "$@"; do
    tmux_ send-keys -t e2e "$key"
    sleep 0.3
  done
}
type_text() {
  tmux_ send-keys -t e2e -l "$1"
  sleep 0.3
}

printf 'Begin PolyList\r\n   Begin Polygon Texture=Wall Flags=32\r\n      Origin   +00001.000000\r\n   End Polygon\r\n   Begin Polygon Texture=Floor Flags=32\r\n      Origin   +00002.000000\r\n   End Polygon\r\n   Begin Polygon Texture=Wall Flags=32\r\n      Origin   +00003.000000\r\n   End Polygon\r\nEnd PolyList\r\n' \
  >"$work/brush.t3d"

# ---- First start: the profile is written ----
start
wait_for_text "Active code page: 866" 30
wait_for_text "No window/language data found in system registry for this image path." 30
wait_for_text "Writing default entries... done. Please restart the program." 30
rc=$(wait_for_end 30)
[[ $rc == 0 ]] || fail "first start ended with $rc"

key="HKCU\\console\\$("$wine_run" "$prefix" winepath -w "$work/qorvel.exe" 2>/dev/null |
  tr -d '\r' | tr '\\' '_')"
profile=$("$wine_run" "$prefix" reg query "$key" 2>/dev/null | tr -d '\r') ||
  fail "no profile key $key"
for value in "insertmode REG_DWORD 0x0" "historynodup REG_DWORD 0x0" \
  "screenbuffersize REG_DWORD 0x190050" "windowposition REG_DWORD 0x140014" \
  "fontsize REG_DWORD 0x12000a" "fontfamily REG_DWORD 0x30" "fontweight REG_DWORD 0x190" \
  "popupcolors REG_DWORD 0x8f" "facename REG_SZ terminal" "lang REG_SZ 0"; do
  tr -s ' \t' ' ' <<<"$profile" | grep -qiF -- " $value" || fail "profile lacks $value: $profile"
done

# ---- Second start: the main screen in its colours ----
start
wait_for_start "Total: 0" 30
screen_text | grep -q '^QORVEL v\. 2\.1 *$' || fail "no title"
screen_colours | grep -qF $'\e[91mnone' || fail "\"none\" is not light red"
screen_colours | grep -qF $'\e[93mQORVEL v. 2.1' || fail "the title is not yellow"
screen_colours | grep -qF $'\e[30m\e[47m Open file' || fail "the highlight is not on Open file"

# ---- Open, list, split ----
keys Enter
wait_for_text "File name:" 10
type_text brush.t3d
keys Enter
wait_for_text "Source: brush.t3d" 10
keys Down Down Down Down Enter # List brush textures
wait_for_text "Total: 2" 10
screen_text | grep -qF "1. Wall" || fail "Wall is not first"
screen_text | grep -qF "2. Floor" || fail "Floor is not second"
keys Down Enter # Split into separate files
wait_for_file Floor.tex 10
wait_for_file Wall.tex 10
sleep 2
[[ $(grep -c "Texture=Wall" "$work/Wall.tex") == 2 ]] || fail "Wall.tex lacks its polygons"

# ---- Change order, Save as ----
keys Down Enter PageDown Enter # Floor goes first
wait_for_text "1. Floor" 10
keys Up Up Up Enter # Save as
wait_for_text "File name (NOTE" 10
# A name longer than the room after the prompt scrolls within row 20 up to column 77; Esc
# erases it.
long_name=$(printf 'n%.0s' {1..60})END
type_text "$long_name"
wait_for_text "exist): ${long_name: -23}" 10
[[ $(screen_text | sed -n 20p) == "File name (NOTE: file will be overwritten if exist): ${long_name: -23}" ]] ||
  fail "the typed name passes column 77"
[[ -z $(screen_text | sed -n 21p | tr -d ' ') ]] || fail "the typed name wraps to row 21"
keys Escape
type_text out.t3d
keys Enter
wait_for_file out.t3d 10
sleep 3
expected=$'Begin PolyList\r\n   Begin Polygon Texture=Floor Flags=32\r\n      Origin   +00002.000000\r\n   End Polygon\r\n   Begin Polygon Texture=Wall Flags=32\r\n      Origin   +00001.000000\r\n   End Polygon\r\n   Begin Polygon Texture=Wall Flags=32\r\n      Origin   +00003.000000\r\n   End Polygon\r\nEnd PolyList\r\n'
[[ $(cat "$work/out.t3d"; echo x) == "${expected}x" ]] || fail "out.t3d is not regrouped"

# ---- Delete texture files ----
keys Down Down Down Down Enter
wait_for_text "QORVEL is removing temporary files." 10
wait_for_no_file Wall.tex 20
wait_for_no_file Floor.tex 20
[[ -s $work/brush.t3d && -s $work/out.t3d ]] || fail "delete took more than *.tex"

# ---- Esc ends the program ----
sleep 2
keys Escape
rc=$(wait_for_end 30)
[[ $rc == 0 ]] || fail "Esc ended with $rc"
screen_text | grep -qF "QORVEL 2.1 shutdown..." || fail "no shutdown text"

# ---- Ctrl+C ends it as the system ends a console program: 0xC000013A, 58 mod 256 ----
start
wait_for_start "Textures list:" 60
keys C-c
rc=$(wait_for_end 30)
[[ $rc == 58 ]] || fail "Ctrl+C ended with $rc, want 58"

# ---- Two programs in one folder: the second neither saves nor deletes the first's work files ----
# The first program splits brush.t3d and holds Wall.tex and Floor.tex; the second opens a
# brush of the same texture names. Its Save and Save as refuse as for work files that
# cannot be opened, and its Delete leaves the held files and says so.
printf 'Begin PolyList\r\n   Begin Polygon Texture=Wall Flags=32\r\n      Origin   +00007.000000\r\n   End Polygon\r\n   Begin Polygon Texture=Floor Flags=32\r\n      Origin   +00008.000000\r\n   End Polygon\r\nEnd PolyList\r\n' \
  >"$work/brushB.t3d"
cp "$work/brushB.t3d" "$work/brushB.expected"
start
wait_for_start "Textures list:" 60
keys Enter
wait_for_text "File name:" 10
type_text brush.t3d
keys Enter
wait_for_text "Source: brush.t3d" 10
keys Down Down Down Down Enter Down Enter # List, Split
wait_for_file Wall.tex 10
wait_for_file Floor.tex 10
sleep 2
cp "$work/Wall.tex" "$work/Wall.expected"
second() { tmux_ send-keys -t e2e2 "$@"; sleep 0.3; }
second_screen() { tmux_ capture-pane -p -t e2e2; }
wait_for_second() {
  local deadline=$((SECONDS + $2))
  until second_screen | grep -qF -- "$1"; do
    ((SECONDS < deadline)) || {
      second_screen >&2
      fail "\"$1\" did not appear for the second program"
    }
    sleep 0.1
  done
}
tmux_ new-session -d -s e2e2 -x 80 -y 25 -c "$work" "'$wine_run' '$prefix' ./qorvel.exe; sleep 600"
wait_for_second "Textures list:" 60
sleep 1
second Enter
wait_for_second "File name:" 10
sleep 1
tmux_ send-keys -t e2e2 -l brushB.t3d
sleep 0.5
second Enter
wait_for_second "Source: brushB.t3d" 10
second Down
second Down
second Down
second Down
second Enter # List
wait_for_second "Total: 2" 10
second Up
second Up
second Enter # Save
wait_for_second "QORVEL is unable to open one or more source temporary files." 10
sleep 3.5
second Down
second Enter # Save as: the refusal comes before the prompt
wait_for_second "QORVEL is unable to open one or more source temporary files." 10
second_screen | grep -qF "File name" && fail "Save as asked for a name"
sleep 3.5
second Down
second Down
second Down
second Down
second Enter # Delete texture files
wait_for_second "QORVEL is removing temporary files." 10
wait_for_second "2 work files stay: another program holds them." 10
second_screen | grep -q "Sharing violation" && fail "the second program's Delete showed a sharing violation"
sleep 2
cmp -s "$work/Wall.tex" "$work/Wall.expected" || fail "the second program changed Wall.tex"
[[ -s $work/Floor.tex ]] || fail "the second program deleted Floor.tex"
cmp -s "$work/brushB.t3d" "$work/brushB.expected" || fail "the second program wrote brushB.t3d"
tmux_ kill-session -t e2e2
keys Escape
rc=$(wait_for_end 30)
[[ $rc == 0 ]] || fail "Esc after the two programs ended with $rc"
rm -f "$work"/*.tex

# ---- A console shrunk to 50x15 and grown back: the notice, then the whole screen ----
# A tmux resize never reaches wine's console, so a helper run as "comspec" at start-up
# resizes it from inside: 50x15 at once, 80x25 two seconds later.
x86_64-w64-mingw32-g++-posix -static -O1 -o "$work/resizer.exe" \
  "$(dirname "$(realpath "$0")")/wine_resizer.cpp" || fail "the resize helper did not build"
comspec_set=1
"$wine_run" "$prefix" reg add 'HKCU\Environment' /v COMSPEC /d "Z:${work//\//\\}\\resizer.exe" /f \
  >/dev/null 2>&1 || fail "comspec could not be set"
start
wait_for_text "Please enlarge the window to 80x25 (now 50x15)." 60
wait_for_start "Textures list:" 20
for text in "QORVEL v. 2.1" "Source: none" "Commands:" " Exit" "Total: 0" " Delete texture files" "8."; do
  screen_text | grep -qF -- "$text" || fail "\"$text\" did not come back after the resize"
done
screen_text | grep -qF "Please enlarge" && fail "the notice stayed after the resize"
keys Escape
rc=$(wait_for_end 30)
[[ $rc == 0 ]] || fail "Esc after the resize ended with $rc"
forget_comspec
comspec_set=

# ---- The script options: --regroup leaves nothing beside its files (its work files are
# deleted on close), and standard output that cannot take an answer is a write error ----
mkdir "$work/script"
printf 'Begin PolyList\r\n   Begin Polygon Texture=A\r\n   End Polygon\r\n   Begin Polygon Texture=B\r\n   End Polygon\r\nEnd PolyList\r\n' \
  >"$work/script/brush.t3d"
(cd "$work/script" && "$wine_run" "$prefix" "$work/qorvel.exe" --regroup=B --output=out.t3d \
  brush.t3d) || fail "--regroup --output failed"
(cd "$work/script" && "$wine_run" "$prefix" "$work/qorvel.exe" --regroup=B brush.t3d) ||
  fail "--regroup failed"
[[ $(ls -A "$work/script" | tr '\n' ' ') == "brush.t3d out.t3d " ]] ||
  fail "--regroup left: $(ls -A "$work/script")"
# Standard input and output through pipes: the regrouped list whole, the temporary folder
# left as it was.
printf 'Begin PolyList\r\n   Begin Polygon Texture=A\r\n   End Polygon\r\n   Begin Polygon Texture=B\r\n   End Polygon\r\nEnd PolyList\r\n' \
  >"$work/by-a.t3d"
cat "$work/script/brush.t3d" | "$wine_run" "$prefix" "$work/qorvel.exe" --regroup=A - | cat \
  >"$work/piped.t3d" || fail "--regroup=A - from a pipe failed"
cmp -s "$work/piped.t3d" "$work/by-a.t3d" || fail "--regroup=A - wrote: $(od -c "$work/piped.t3d")"
listed=$(cat "$work/script/brush.t3d" | "$wine_run" "$prefix" "$work/qorvel.exe" --list - | tr -d '\r')
[[ $listed == $'1. B\n2. A' ]] || fail "--list - from a pipe printed: $listed"
left=$(find "$prefix/drive_c" -name '~qorvel-*')
[[ -z $left ]] || fail "standard input left: $left"
for case in "full:No space left on device" "closed:Bad file descriptor"; do
  for option in --version --help; do
    if [[ ${case%%:*} == full ]]; then
      message=$("$wine_run" "$prefix" "$work/qorvel.exe" "$option" 2>&1 >/dev/full) && code=0 || code=$?
    else
      message=$("$wine_run" "$prefix" "$work/qorvel.exe" "$option" 2>&1 >&-) && code=0 || code=$?
    fi
    message=${message%$'\r'} # the C runtime ends a line with CR LF
    [[ $code == 1 && $message == "qorvel: write error (${case#*:})" ]] ||
      fail "$option, standard output ${case%%:*}: exit code $code, \"$message\""
  done
done

echo "PASS"
