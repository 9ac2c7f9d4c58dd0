#!/usr/bin/env bash
# Checks that the modules of src/ point one way: every #include "..." in src/ must name a
# header of the including file's own module or of a module the table below lets it use.
# A module is a folder, at any depth ("shell" holds only the files directly in src/shell/;
# "shell/screen" and "shell/commands" are modules of their own); "." is src/ itself. The
# table is the layout's documentation: the ladder lists the modules from the bottom up, and
# a module may use only modules below it, so no arrow points back up and no two modules
# include each other.
# Usage: check_includes.sh [SOURCE_ROOT]   (default: the src/ beside this script's folder)
set -euo pipefail
root=${1:-"$(dirname "$0")/../src"}

ladder=(platform platform/console brush shell/screen shell/commands shell script .)
declare -A uses=(
  [platform]=""
  [platform/console]="platform"
  [brush]="platform"
  [shell/screen]="brush platform/console platform"
  [shell/commands]="shell/screen brush platform/console platform"
  [shell]="shell/commands shell/screen brush platform/console platform"
  [script]="brush platform"
  [.]="shell script shell/commands shell/screen brush platform/console platform"
)

# Headers that the named files of their own module stand below and never include: the parts
# of the file layer serve LineFile, which holds them.
declare -A stands_above=(
  [platform/line_file.hpp]="platform/line_block.hpp platform/line_ends.hpp platform/line_ends.cpp
    platform/replacement.hpp platform/replacement.cpp"
)

failed=0
fail() {
  echo "check_includes: $*" >&2
  failed=1
}

# The module `path` (relative to the root) belongs to.
module_of() {
  local path=$1
  [[ $path == */* ]] && echo "${path%/*}" || echo .
}

# The table itself: each module uses only modules below it on the ladder.
declare -A rung=()
for i in "${!ladder[@]}"; do rung[${ladder[$i]}]=$i; done
for module in "${ladder[@]}"; do
  for used in ${uses[$module]}; do
    if [[ -z ${rung[$used]+set} ]] || ((rung[$used] >= rung[$module])); then
      fail "the table lets '$module' use '$used', which is not below it on the ladder"
    fi
  done
done

allowed() {
  local from=$1 to=$2 used
  [[ $from == "$to" ]] && return 0
  for used in ${uses[$from]}; do [[ $used == "$to" ]] && return 0; done
  return 1
}

# True when `file` is one of the files that stand below `header`.
stands_below() {
  local file=$1 header=$2 part
  for part in ${stands_above[$header]-}; do [[ $part == "$file" ]] && return 0; done
  return 1
}

while IFS= read -r -d '' file; do
  relative=${file#"$root"/}
  from=$(module_of "$relative")
  if [[ -z ${rung[$from]+set} ]]; then
    fail "$relative: its folder '$from' is no module of the table"
    continue
  fi
  number=0
  while IFS= read -r line; do
    number=$((number + 1))
    [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]] || continue
    header=${BASH_REMATCH[1]}
    # A header made at configure time from NAME.in includes nothing: any module may use it.
    [[ -f $root/$header.in ]] && continue
    if [[ ! -f $root/$header ]]; then
      fail "$relative:$number: \"$header\" is no file under the source root (name it from there)"
      continue
    fi
    to=$(module_of "$header")
    allowed "$from" "$to" ||
      fail "$relative:$number: '$from' may not include \"$header\" of '$to'"
    if stands_below "$relative" "$header"; then
      fail "$relative:$number: may not include \"$header\", which stands above it"
    fi
  done <"$file"
done < <(find "$root" -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.in' \) -print0 | sort -z)

exit "$failed"
