#!/usr/bin/env bash
# Sets up, builds with warnings as errors, and runs every test.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh" --test
build="$root/build-test"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVINTREL_WERROR=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)"
cd "$build"
status=0
ctest --output-on-failure --parallel "$(nproc)" --timeout 1200 || status=$?
if ((status != 0)); then
    # The failures once more, at the very end where a cut log still shows
    # them: each failed check with the lines that say why.
    echo "=== what failed ==="
    grep -a -B2 -A6 -E '^\[  FAILED  \]|^(FAIL|ERROR): |Failure$|^FAIL: ' Testing/Temporary/LastTest.log | cut -c1-300 | tail -n 120 || true
fi
exit "$status"
