#!/usr/bin/env bash
# The examples of the README's "From a script" section, run as written: each "$ " line of
# its code block in one bash, in a folder that holds the brushes they name, the program on
# PATH. A command must exit 0 and print the lines that follow it there.
# Usage: bash readme_examples_test.sh PATH-TO-QORVEL PATH-TO-README

set -u
BINARY=$(readlink -f "$1")
README=$(readlink -f "$2")
DIR=$(mktemp -d "${TMPDIR:-/tmp}/qorvel-readme.XXXXXX")
trap 'rm -rf "$DIR"' EXIT
export XDG_CONFIG_HOME=$DIR/config LC_ALL=C.UTF-8
mkdir -p "$DIR/bin" "$DIR/work/brushes" "$DIR/results" "$XDG_CONFIG_HOME"
ln -s "$BINARY" "$DIR/bin/qorvel"
export PATH=$DIR/bin:$PATH
cd "$DIR/work" || exit 1

fail() {
  echo "readme_examples: $*" >&2
  exit 1
}

# polygon TEXTURE VERTICES: one polygon with that many vertex lines.
polygon() {
  printf '   Begin Polygon Texture=%s Flags=32\r\n' "$1"
  printf '      Origin   +00000.000000,+00000.000000,+00000.000000\r\n'
  for ((v = 0; v < $2; v++)); do printf '      Vertex   +00%03d.000000,+00128.000000,+00000.000000\r\n' "$v"; done
  printf '   End Polygon\r\n'
}
# The hall of the examples: Floor, Walls and Trim, the trim of few but large polygons.
{
  printf 'Begin PolyList\r\n'
  polygon Floor 4
  polygon Walls 4
  polygon Floor 4
  polygon Trim 40
  polygon Walls 4
  polygon Walls 4
  printf 'End PolyList\r\n'
} >hall.t3d
gzip -k hall.t3d
for name in east west 'north wing'; do
  { printf 'Begin PolyList\r\n'; polygon Floor 3; polygon Walls 3; printf 'End PolyList\r\n'; } \
    >"brushes/$name.t3d"
done

# The section's lines, from its heading to the next one, that stand in its code blocks.
section=$(awk '/^## /{inside = $0 == "## From a script"; next}
  inside && /^```/{block = !block; next} inside && block' "$README")
[[ $section == *'$ '* ]] || fail "no example in the README's \"From a script\" section"

# Each command as a step of one script, its output kept apart; the lines after it are what
# it must print.
script=$DIR/examples.sh
commands=()
expected=()
while IFS= read -r line; do
  if [[ $line == '$ '* ]]; then
    commands+=("${line#'$ '}")
    expected+=("")
  elif ((${#commands[@]})); then
    expected[-1]+=$line$'\n'
  fi
done <<<"$section"
for i in "${!commands[@]}"; do
  printf '{\n%s\n} >%q 2>&1 </dev/null\necho $? >%q\n' "${commands[i]}" "$DIR/results/out.$i" \
    "$DIR/results/code.$i"
done >"$script"
bash "$script"

for i in "${!commands[@]}"; do
  code=$(cat "$DIR/results/code.$i")
  out=$(cat "$DIR/results/out.$i"; echo x)
  out=${out%x}
  [[ $code == 0 ]] || fail "\$ ${commands[i]}: exit code $code: $out"
  [[ $out == "${expected[i]}" ]] || fail "\$ ${commands[i]}: printed
$out
not
${expected[i]}"
done

# What the examples made: the regrouped copies and brushes begin with the textures asked for.
first_texture() { qorvel --list "$1" | head -n 1; }
[[ $(first_texture hall-regrouped.t3d) == "1. Walls" ]] || fail "hall-regrouped.t3d"
[[ $(gzip -dc hall-regrouped.t3d.gz | first_texture -) == "1. Walls" ]] || fail "the .gz pipe"
for brush in brushes/*.t3d; do
  [[ $(first_texture "$brush") == "1. Walls" ]] || fail "$brush is not regrouped"
done
echo "ok: README examples (${#commands[@]} commands)"
