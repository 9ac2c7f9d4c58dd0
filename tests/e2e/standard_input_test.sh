#!/usr/bin/env bash
# "-" as FILE is standard input and as OUT standard output, through pipes and redirects
# alike: standard output gets exactly the list asked for, standard error the messages, and
# the temporary folder is left empty. "./-" is a file called "-".
# Usage: bash standard_input_test.sh PATH-TO-QORVEL

set -u
BINARY=$(readlink -f "$1")
DIR=$(mktemp -d "${TMPDIR:-/tmp}/qorvel-stdin.XXXXXX")
trap 'rm -rf "$DIR"' EXIT
export XDG_CONFIG_HOME=$DIR/config
export TMPDIR=$DIR/tmp
mkdir -p "$DIR/work" "$XDG_CONFIG_HOME" "$TMPDIR"
cd "$DIR/work" || exit 1

fail() { echo "standard_input: $*" >&2; exit 1; }

polygon() { printf '   Begin Polygon Texture=%s\r\n      Origin   +%s.0,+0.0,+0.0\r\n   End Polygon\r\n' "$1" "$2"; }
{ printf 'Begin PolyList\r\n'; polygon A 1; polygon B 2; polygon A 3; printf 'End PolyList\r\n'; } > brush.t3d
{ printf 'Begin PolyList\r\n'; polygon B 2; polygon A 1; polygon A 3; printf 'End PolyList\r\n'; } > "$DIR/regrouped"
printf '1. A\n2. B\n' > "$DIR/listed"
{ printf 'Begin Map\r\n'; cat brush.t3d; } > lossy.t3d
{ printf 'Begin PolyList\r\n'; polygon B 2; polygon A 1; polygon A 3; printf 'End PolyList\r\n'; } > "$DIR/lossy-regrouped"
: > "$DIR/none"
cp brush.t3d "$DIR/original"
cp lossy.t3d "$DIR/lossy-original"
B=$BINARY
lost="qorvel: -: 1 line outside the polygon list would be lost (first: line 1)"
was_lost="qorvel: -: warning: 1 line outside the polygon list was lost (first: line 1)"
empty="qorvel: -: cannot list (no textures: not a T3D polygon list, or empty)"

# name @ shell command @ file that holds the expected standard output @ standard error @ exit code
cases=(
  "list, stdin pipe@cat brush.t3d | \"\$B\" --list -@listed@@0"
  "list, stdin redirect@\"\$B\" --list - < brush.t3d@listed@@0"
  "regroup, stdin pipe to stdout pipe@cat brush.t3d | \"\$B\" --regroup=B - | cat@regrouped@@0"
  "regroup, stdin redirect to stdout redirect@\"\$B\" --regroup=B - < brush.t3d > \"\$DIR/file\"; code=\$?; cat \"\$DIR/file\"; exit \$code@regrouped@@0"
  "regroup by slot of a pipe@cat brush.t3d | \"\$B\" --regroup=2,1 -@regrouped@@0"
  "--output=- of a file, to a pipe@\"\$B\" --regroup=B --output=- brush.t3d | cat@regrouped@@0"
  "--output=- of stdin@\"\$B\" --regroup=B --output=- - < brush.t3d@regrouped@@0"
  "stdin pipe to --output=OUT@cat brush.t3d | \"\$B\" --regroup=B --output=out.t3d - && cat out.t3d && rm out.t3d@regrouped@@0"
  "refused brush from stdin@cat lossy.t3d | \"\$B\" --regroup=B -@none@$lost@1"
  "--lossy brush from stdin@cat lossy.t3d | \"\$B\" --regroup=B --lossy -@lossy-regrouped@$was_lost@0"
  "empty stdin@\"\$B\" --list - < /dev/null@none@$empty@1"
  "stdin a folder@\"\$B\" --list - < .@none@qorvel: -: cannot read (Is a directory)@1"
  "bad ORDER for stdin@cat brush.t3d | \"\$B\" --regroup=C -@none@qorvel: -: --regroup: no texture \"C\" in the table@2"
  "stdout full@cat brush.t3d | \"\$B\" --regroup=B - > /dev/full@none@qorvel: write error (No space left on device)@1"
  "stdout closed@cat brush.t3d | \"\$B\" --regroup=B - >&-@none@qorvel: write error (Bad file descriptor)@1"
  "list, stdin closed@\"\$B\" --list - <&-@none@qorvel: -: cannot read (standard input is closed)@1"
  "regroup, stdin closed@\"\$B\" --regroup=B - <&-@none@qorvel: -: cannot read (standard input is closed)@1"
  "--output=/dev/stdout to a pipe@\"\$B\" --regroup=B --output=/dev/stdout brush.t3d | cat; exit \${PIPESTATUS[0]}@none@qorvel: /dev/stdout: cannot create (not a regular file; --output=- writes standard output)@1"
  "./- is a file@cp brush.t3d ./- && \"\$B\" --regroup=B ./- && cat ./- && rm ./-@regrouped@@0"
  "--list ./-@cp brush.t3d ./- && \"\$B\" --list ./- < /dev/null && rm ./-@listed@@0"
  "--output=./- is a file@\"\$B\" --regroup=B --output=./- brush.t3d && cat ./- && rm ./-@regrouped@@0"
)

for entry in "${cases[@]}"; do
  IFS='@' read -r name command expected message code <<< "$entry"
  B=$BINARY DIR=$DIR bash -c "$command" > "$DIR/out" 2> "$DIR/error"
  got=$?
  [[ $got == "$code" ]] || fail "$name: exit code $got ($(cat "$DIR/error"))"
  cmp -s "$DIR/out" "$DIR/$expected" || fail "$name: standard output: $(head -c 200 "$DIR/out" | od -c | head -5)"
  [[ $(cat "$DIR/error") == "$message" ]] || fail "$name: standard error: $(cat "$DIR/error")"
  [[ -z $(ls -A "$TMPDIR") ]] || fail "$name: the temporary folder holds: $(ls -A "$TMPDIR")"
  [[ $(ls -A | tr '\n' ' ') == "brush.t3d lossy.t3d " ]] || fail "$name: the folder holds: $(ls -A)"
  cmp -s brush.t3d "$DIR/original" && cmp -s lossy.t3d "$DIR/lossy-original" ||
    fail "$name: a brush changed"
done

# A pipe is read to its end however slowly it comes, and a large one stays whole.
{ printf 'Begin PolyList\r\n'; for ((i = 0; i < 20000; i++)); do polygon A "$i"; polygon B "$i"; done; printf 'End PolyList\r\n'; } > "$DIR/large"
"$B" --regroup=B --output="$DIR/large-regrouped" "$DIR/large" || fail "large brush from a file: exit code $?"
{ head -c 1000 "$DIR/large"; sleep 0.3; tail -c +1001 "$DIR/large"; } | "$B" --regroup=B - > "$DIR/out" ||
  fail "large brush from a slow pipe: exit code $?"
cmp -s "$DIR/out" "$DIR/large-regrouped" || fail "large brush from a slow pipe: not as from a file"
[[ -z $(ls -A "$TMPDIR") ]] || fail "large brush: the temporary folder holds: $(ls -A "$TMPDIR")"
echo "ok: standard input"
