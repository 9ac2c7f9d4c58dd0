#!/usr/bin/env bash
# First start with no console profile: the messages show, the profile is written, the
# program ends with code 0 after about 2.5 s and the messages stay on the normal screen.
# The next start finds the profile and reaches the main screen; Esc ends it with code 0.
# Usage: bash first_start_test.sh <path-to-qorvel>

source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
store=$E2E_CONFIG/qorvel/console-profile
rm -f "$store"  # a fresh user: no profile yet

now_ms() { date +%s%3N; }

missing="No window/language data found in system registry for this image path."
written="Writing default entries... done. Please restart the program."

# --- First start: profile missing ------------------------------------------------------
begun=$(now_ms)
e2e_start
e2e_wait_for "$written"
e2e_screen_has "$missing" || e2e_fail "the light red line is missing"
e2e_expect_exit_code 0
elapsed=$(($(now_ms) - begun))
((elapsed >= 2400)) || e2e_fail "first start ended after $elapsed ms, before its pauses"
((elapsed <= 6000)) || e2e_fail "first start took $elapsed ms"

e2e_expect_normal_screen
e2e_screen_has "$missing" || e2e_fail "the first message is gone from the normal screen"
e2e_screen_has "$written" || e2e_fail "the second message is gone from the normal screen"

expected=$(e2e_profile_lines "$E2E_BINARY")
[[ -f $store ]] || e2e_fail "no store at $store"
[[ $(cat "$store") == "$expected" ]] || {
  diff <(echo "$expected") "$store" >&2 || true
  e2e_fail "the store does not hold exactly the ten values of the key"
}
stored=$(cat "$store")

# --- Second start: profile present -----------------------------------------------------
e2e_start
e2e_wait_for "Textures list:"
if e2e_screen_has "$missing"; then e2e_fail "the second start wrote the profile again"; fi
e2e_send Escape
e2e_expect_exit_code 0
[[ $(cat "$store") == "$stored" ]] || e2e_fail "the second start changed the store"

# --- A store that cannot be written: reported in light red, start-up goes on ------------
for kind in fifo directory; do
  rm -rf "$store"
  if [[ $kind == fifo ]]; then mkfifo "$store"; else mkdir "$store"; fi
  e2e_start
  e2e_wait_for "Writing default entries... failed: "
  e2e_expect_cells 6 28 "failed: " 12 0
  e2e_wait_for "Textures list:"
  e2e_send Escape
  e2e_expect_exit_code 0
  echo "ok: a $kind as the store"
done
rm -rf "$store"

echo "PASS: first_start"
