#!/bin/bash
# Checks that every C++ file under src, tests, tools and bench is laid out
# as .clang-format says; lists the files that are not and exits non-zero.
# Changes nothing: `clang-format -i FILE` applies the layout to a file.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
format=${CLANG_FORMAT:-clang-format}
if ! command -v "$format" >/dev/null; then
    echo "check-format: $format not found (scripts/install-deps.sh installs it)" >&2
    exit 2
fi

mapfile -d '' files < <(find src tests tools bench -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
# One run over all files: starting clang-format once a file is slow.
output=$("$format" --dry-run --Werror "${files[@]}" 2>&1)
status=$?
[ $status -eq 0 ] && exit 0

failed=$(printf '%s\n' "$output" | sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
if [ -z "$failed" ]; then
    # Not a layout finding (a bad .clang-format, an unreadable file).
    printf '%s\n' "$output" >&2
    exit 2
fi
echo "Not laid out as .clang-format says ($(printf '%s\n' "$failed" | wc -l) files):" >&2
printf '%s\n' "$failed" | sed 's/^/  /' >&2
exit 1
