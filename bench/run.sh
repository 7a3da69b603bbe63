#!/bin/bash
# Builds the benchmark (Release build in build-bench/, or $FUMIKURA_BENCH_BUILD)
# and runs it; prints one table. Arguments go to the benchmark (--smoke for
# the small size, --keep to leave the run folder).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUMIKURA_BENCH_BUILD:-$root/build-bench}
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
ninja -C "$build" fumikura-bench
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bench/fumikura-bench" "$@"
