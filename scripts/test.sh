#!/bin/bash
# Installs what is missing, builds, and runs every test headless. Tests that
# need a Firebird server run against a private one started here and always
# stopped at the end. Exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
# Lines changed since scripts/format-base are laid out as .clang-format says.
"$root/scripts/check-format.sh"
"$root/scripts/build.sh"
build=${FUMIKURA_BUILD:-$root/build}
export QT_QPA_PLATFORM=offscreen

if [ -x "$root/scripts/test-server.sh" ]; then
    server_dir=$(mktemp -d)
    trap '"$root/scripts/test-server.sh" stop "$server_dir"' EXIT
    # Exports FUMIKURA_TEST_SERVER_* for the tests labelled "server"; a
    # server that does not start fails the run.
    server_env=$("$root/scripts/test-server.sh" start "$server_dir")
    eval "$server_env"
fi

ctest --test-dir "$build" --output-on-failure -j2
