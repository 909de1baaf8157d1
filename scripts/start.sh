#!/usr/bin/env bash
# Sets up, builds and starts Vintrel.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"
build="$root/build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVINTREL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)"
program="$build/ui/vintrel"
if [[ ! -x $program ]]; then
    echo "start: the build made no program at $program" >&2
    exit 1
fi
# Help is looked for in the current folder, where the build puts it.
cd "$build/ui"
exec "$program"
