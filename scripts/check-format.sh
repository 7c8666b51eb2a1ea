#!/usr/bin/env bash
# Checks that every C++ source in the repository is formatted by the
# project's .clang-format (clang-format 14, as Debian 12 ships it).
# Usage: scripts/check-format.sh [--fix]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [[ ${1:-} == --fix ]]; then
    clang-format -i "${files[@]}"
    exit 0
fi
if ! clang-format --dry-run --Werror "${files[@]}" 2>/tmp/brimvale-format.$$; then
    grep -E '^[^ ].*warning:' /tmp/brimvale-format.$$ | cut -d: -f1 | sort -u | sed 's/^/not formatted: /' >&2
    rm -f /tmp/brimvale-format.$$
    echo "Run scripts/check-format.sh --fix to format." >&2
    exit 1
fi
rm -f /tmp/brimvale-format.$$
echo "format: every source file is formatted"
