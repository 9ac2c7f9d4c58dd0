#!/usr/bin/env bash
# `cmake --install` into a new prefix puts the bash completion where bash-completion loads
# it on demand, the zsh one on zsh's path and the fish one where fish looks for those of
# other packages, readable by all and as in the sources.
# Usage: bash install_test.sh BUILD-DIR SOURCE-DIR
set -u
build=$1
source_dir=$2
prefix=$(mktemp -d "${TMPDIR:-/tmp}/qorvel-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: cmake --install" >&2; exit 1; }
# Each installed file, the source it comes from.
declare -A sources=(
  [share/bash-completion/completions/qorvel]=completion/qorvel.bash
  [share/zsh/site-functions/_qorvel]=completion/_qorvel
  [share/fish/vendor_completions.d/qorvel.fish]=completion/qorvel.fish)
for path in "${!sources[@]}"; do
  installed=$prefix/$path
  [[ -f $installed ]] || { echo "FAIL: no $installed" >&2; exit 1; }
  cmp "$installed" "$source_dir/${sources[$path]}" || exit 1
  mode=$(stat -c %a "$installed")
  [[ $mode == 644 ]] || { echo "FAIL: $installed has mode $mode, want 644" >&2; exit 1; }
done
echo "PASS: installed completions"
