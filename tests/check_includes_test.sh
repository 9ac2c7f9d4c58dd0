#!/usr/bin/env bash
# The include check on small source trees: what it lets through and what it refuses, then
# the real tree. Usage: check_includes_test.sh CHECK_SCRIPT SOURCE_ROOT
set -uo pipefail
check=$1
real_root=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A tree every case starts from: one header in each module, each using only the rungs
# below it.
make_tree() {
  local root=$1
  mkdir -p "$root"/{platform/console,brush,shell/screen,shell/commands,script}
  echo '#pragma once' >"$root/platform/line.hpp"
  printf '#include "platform/line.hpp"\n' >"$root/platform/line_block.hpp"
  printf '#include "platform/line_block.hpp"\n' >"$root/platform/line_file.hpp"
  printf '#include "platform/line.hpp"\n' >"$root/platform/console/console.hpp"
  printf '#include "platform/line.hpp"\n' >"$root/brush/session.hpp"
  printf '#include "brush/session.hpp"\n#include "platform/console/console.hpp"\n' \
    >"$root/shell/screen/screen.hpp"
  printf '#include "shell/screen/screen.hpp"\n#include "brush/session.hpp"\n' \
    >"$root/shell/commands/commands.hpp"
  printf '#include "shell/commands/commands.hpp"\n#include "version.hpp"\n' \
    >"$root/shell/key_loop.cpp"
  printf '#include "brush/session.hpp"\n' >"$root/script/list.cpp"
  printf '#include "shell/key_loop.cpp"\n#include "script/list.cpp"\n' >"$root/main.cpp"
  echo '#define VERSION "@V@"' >"$root/version.hpp.in"
}

# Runs the check on a fresh tree with `file` (PATH=CONTENT, printf escapes; empty for none)
# added or replaced; `want` is the exit code, `text` a part its report must hold.
run_case() {
  local what=$1 file=$2 want=$3 text=$4
  local root="$work/$RANDOM$RANDOM"
  make_tree "$root"
  if [[ -n $file ]]; then
    mkdir -p "$(dirname "$root/${file%%=*}")"
    printf '%b' "${file#*=}" >"$root/${file%%=*}"
  fi
  local report code
  report=$(bash "$check" "$root" 2>&1)
  code=$?
  if [[ $code != "$want" ]]; then
    echo "FAIL $what: exit $code, wanted $want; said: $report" >&2
    failures=$((failures + 1))
  elif [[ -n $text && $report != *"$text"* ]]; then
    echo "FAIL $what: the report lacks '$text'; said: $report" >&2
    failures=$((failures + 1))
  fi
}

run_case "the ladder as it stands" "" 0 ""
run_case "a module's own headers" 'brush/loop.cpp=#include "brush/session.hpp"\n' 0 ""
run_case "an arrow back up" 'brush/loop.cpp=#include "shell/screen/screen.hpp"\n' 1 \
  "brush/loop.cpp:1: 'brush' may not include \"shell/screen/screen.hpp\" of 'shell/screen'"
run_case "the brush core under the console" \
  'brush/loop.cpp=#include "platform/console/console.hpp"\n' 1 \
  "'brush' may not include \"platform/console/console.hpp\" of 'platform/console'"
run_case "the brush core under the commands" \
  'brush/session.hpp=#include "shell/commands/commands.hpp"\n' 1 \
  "'brush' may not include \"shell/commands/commands.hpp\" of 'shell/commands'"
run_case "a subfolder is a module of its own" \
  'shell/screen/screen.hpp=#include "shell/commands/commands.hpp"\n' 1 \
  "'shell/screen' may not include \"shell/commands/commands.hpp\" of 'shell/commands'"
run_case "a subfolder up to its own folder" \
  'shell/screen/screen.hpp=#include "shell/key_loop.cpp"\n' 1 \
  "'shell/screen' may not include \"shell/key_loop.cpp\" of 'shell'"
run_case "the script options over the shell" 'script/list.cpp=#include "shell/key_loop.cpp"\n' 1 \
  "'script' may not include"
run_case "a header the top holds, from below" 'script/list.cpp=\n\n#include "main.cpp"\n' 1 \
  "script/list.cpp:3: 'script' may not include \"main.cpp\" of '.'"
run_case "a name not given from the source root" 'brush/loop.cpp=#include "session.hpp"\n' 1 \
  "\"session.hpp\" is no file under the source root"
run_case "a folder the table does not know" 'gui/window.cpp=#include "platform/line.hpp"\n' 1 \
  "gui/window.cpp: its folder 'gui' is no module of the table"
run_case "a part of the file layer over LineFile" \
  'platform/line_block.hpp=#include "platform/line_file.hpp"\n' 1 \
  "platform/line_block.hpp:1: may not include \"platform/line_file.hpp\", which stands above it"
run_case "the replacement over LineFile" \
  'platform/replacement.cpp=#include "platform/line.hpp"\n#include "platform/line_file.hpp"\n' 1 \
  "platform/replacement.cpp:2: may not include \"platform/line_file.hpp\""
run_case "LineFile's own files over it" 'platform/line_reader.cpp=#include "platform/line_file.hpp"\n' \
  0 ""
run_case "system headers and comments are no arrows" \
  'platform/line.hpp=#include <string>\n// #include "shell/key_loop.cpp"\n' 0 ""
run_case "an include indented or spaced after the hash" \
  'platform/line.hpp=#ifdef X\n#  include "brush/session.hpp"\n#endif\n' 1 "'platform' may not include"

# The table itself must climb: a copy of the script whose table lets platform use brush.
sed 's/^  \[platform\]=""/  [platform]="brush"/' "$check" >"$work/bad_table.sh"
report=$(bash "$work/bad_table.sh" "$real_root" 2>&1) && code=0 || code=$?
if [[ $code != 1 || $report != *"lets 'platform' use 'brush', which is not below it"* ]]; then
  echo "FAIL a table whose arrow points up: exit $code; said: $report" >&2
  failures=$((failures + 1))
fi

# The program's own sources keep to the table.
if ! report=$(bash "$check" "$real_root" 2>&1); then
  echo "FAIL the source tree: $report" >&2
  failures=$((failures + 1))
fi

((failures == 0)) && echo "include check: all cases pass"
exit $((failures > 0))
