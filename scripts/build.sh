#!/bin/bash
# Configures and builds into build/ (or $FUMIKURA_BUILD).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUMIKURA_BUILD:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
ninja -C "$build"
