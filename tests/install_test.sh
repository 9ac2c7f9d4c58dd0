#!/usr/bin/env bash
# `cmake --install` into a new prefix puts the bash completion where bash-completion loads
# it on demand, readable by all and the same as in the sources.
# Usage: bash install_test.sh BUILD-DIR SOURCE-DIR
set -u
build=$1
source_dir=$2
prefix=$(mktemp -d "${TMPDIR:-/tmp}/qorvel-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: cmake --install" >&2; exit 1; }
installed=$prefix/share/bash-completion/completions/qorvel
[[ -f $installed ]] || { echo "FAIL: no $installed" >&2; exit 1; }
cmp "$installed" "$source_dir/completion/qorvel.bash" || exit 1
mode=$(stat -c %a "$installed")
[[ $mode == 644 ]] || { echo "FAIL: $installed has mode $mode, want 644" >&2; exit 1; }
echo "PASS: installed completion"
