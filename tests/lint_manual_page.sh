#!/usr/bin/env bash
# The manual page passes both formatters' checks without a single warning.
# Usage: bash lint_manual_page.sh PATH-TO-qorvel.1
set -uo pipefail
page=$1
warnings=$(groff -ww -z -man "$page" 2>&1)
[[ -z $warnings ]] || { echo "groff: $warnings" >&2; exit 1; }
mandoc -Tlint -W warning "$page" || exit 1
echo "PASS: manual page"
