#!/usr/bin/env bash
# First start with no console profile: the messages show, the profile is written, the
# program ends with code 0 after about 2.5 s and the messages stay on the normal screen.
# The next start finds the profile and reaches the main screen; Esc ends it with code 0.
# Usage: bash first_start_test.sh <path-to-qorvel>
set -euo pipefail

qorvel=$(realpath "$1")
work=$(mktemp -d)
socket=qorvel-e2e-$$
export XDG_CONFIG_HOME=$work/config
store=$XDG_CONFIG_HOME/qorvel/console.reg

tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() {
  tmux_ kill-server 2>/dev/null || true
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

# Starts the program in a fresh 80x25 session. The shell around it keeps the pane open
# after the end and records the exit code.
start() {
  tmux_ kill-server 2>/dev/null || true
  rm -f "$work/rc"
  tmux_ new-session -d -s e2e -x 80 -y 25 -c "$work" \
    "env XDG_CONFIG_HOME='$XDG_CONFIG_HOME' '$qorvel'; echo \$? > '$work/rc'; sleep 600"
}

# Waits up to $2 seconds for the screen to show $1.
wait_for_text() {
  local deadline=$((SECONDS + $2))
  until screen_text | grep -qF -- "$1"; do
    ((SECONDS < deadline)) || fail "\"$1\" did not appear"
    sleep 0.05
  done
}

# Waits up to $1 seconds for the program to end; prints its exit code.
wait_for_end() {
  local deadline=$((SECONDS + $1))
  until [[ -s $work/rc ]]; do
    ((SECONDS < deadline)) || fail "the program did not end"
    sleep 0.05
  done
  cat "$work/rc"
}

now_ms() { date +%s%3N; }

missing="No window/language data found in system registry for this image path."
written="Writing default entries... done. Please restart the program."

# --- First start: profile missing ------------------------------------------------------
begun=$(now_ms)
start
wait_for_text "$written" 10
grep -qF -- "$missing" <(screen_text) || fail "the light red line is missing"
code=$(wait_for_end 10)
elapsed=$(($(now_ms) - begun))
[[ $code == 0 ]] || fail "first start ended with code $code"
((elapsed >= 2400)) || fail "first start ended after $elapsed ms, before its pauses"
((elapsed <= 6000)) || fail "first start took $elapsed ms"

after=$(screen_text)
grep -qF -- "$missing" <<<"$after" || fail "the first message is gone from the normal screen"
grep -qF -- "$written" <<<"$after" || fail "the second message is gone from the normal screen"

key="console\\$(readlink -f "$qorvel" | tr '\\' '_')"
expected="Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\\$key]
\"insertmode\"=dword:00000000
\"historynodup\"=dword:00000000
\"screenbuffersize\"=dword:00190050
\"windowposition\"=dword:00140014
\"fontsize\"=dword:0012000a
\"fontfamily\"=dword:00000030
\"fontweight\"=dword:00000190
\"popupcolors\"=dword:0000008f
\"facename\"=\"terminal\"
\"lang\"=\"0\""
[[ -f $store ]] || fail "no store at $store"
[[ $(cat "$store") == "$expected" ]] || {
  diff <(echo "$expected") "$store" >&2 || true
  fail "the store does not hold exactly the key and its ten values"
}
stored=$(cat "$store")

# --- Second start: profile present -----------------------------------------------------
start
wait_for_text "Textures list:" 10
if screen_text | grep -qF -- "$missing"; then fail "the second start wrote the profile again"; fi
tmux_ send-keys -t e2e Escape
code=$(wait_for_end 10)
[[ $code == 0 ]] || fail "Esc ended the second start with code $code"
[[ $(cat "$store") == "$stored" ]] || fail "the second start changed the store"

echo "PASS: first_start"
