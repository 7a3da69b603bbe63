#!/bin/bash
# Checks the layout of the C++ code under src, tests, tools and bench
# against .clang-format. By default only the lines changed since the commit
# in scripts/format-base (and in the working tree) are checked: older code
# keeps the layout it was written in, where clang-format would break apart
# tables laid out by hand. --all checks every file whole.
# Changes nothing; `git clang-format $(cat scripts/format-base)` applies the
# layout to the changed lines. Exit 1 when something is not laid out.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
format=${CLANG_FORMAT:-clang-format}
if ! command -v "$format" >/dev/null; then
    echo "check-format: $format not found (scripts/install-deps.sh installs it)" >&2
    exit 2
fi

if [ "${1:-}" != "--all" ]; then
    base=$(cat scripts/format-base)
    if ! git rev-parse -q --verify "$base^{commit}" >/dev/null; then
        # A shallow clone has nothing to compare with: say so, and pass.
        echo "check-format: commit $base is not in this clone's history (a shallow clone?); layout not checked" >&2
        exit 0
    fi
    output=$(git clang-format --binary "$(command -v "$format")" --diff --extensions cpp,h "$base" -- src tests tools bench 2>&1)
    case "$output" in
    "no modified files to format" | "clang-format did not modify any files" | "") exit 0 ;;
    esac
    echo "Changed lines not laid out as .clang-format says (git clang-format $base applies it):" >&2
    printf '%s\n' "$output" >&2
    exit 1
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
