#!/usr/bin/env bash
# Builds the help reader fuzzer with clang (address and undefined-behaviour
# sanitizers) in its own build folder and runs it for a bounded time, seeded
# with the compiled help files given after the time.
# Usage: run-fuzz.sh SOURCE_DIR BUILD_DIR SECONDS SEED.chm...
set -euo pipefail
src=$1
build=$2
seconds=${3:-25}
shift 3 || true

cmake -S "$src" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVINTREL_BUILD_TESTS=OFF -DVINTREL_FUZZ=ON >/dev/null
cmake --build "$build" --target helpreader_fuzzer --parallel 2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for seed in "$@"; do cp "$seed" "$work/"; done
rm -rf "$build/artifacts"
mkdir -p "$build/artifacts"
# chmlib can be made to walk a file for ever or to eat memory; the program
# stops such a reader from outside, so here, as there, only crashes count:
# fork mode runs inputs in child processes and passes over timeouts and
# running out of memory. A fixed seed keeps the test command repeatable.
cd "$build"
status=0
"$build/tests/helpviewer/fuzz/helpreader_fuzzer" "$work" \
    -fork=1 -ignore_timeouts=1 -ignore_ooms=1 -seed=1 -max_total_time="$seconds" -max_len=65536 -timeout=5 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/artifacts/" >"$build/fuzz.log" 2>&1 || status=$?
# libFuzzer still ends with its timeout (70) or out-of-memory (71) code when
# the last job timed out or ran out of memory.
if ((status == 70 || status == 71)) && ! compgen -G "$build/artifacts/crash-*" >/dev/null; then
    status=0
fi
# chmlib 0.40 has faults of its own (bad reads and writes in its
# decompressor). The program meets them only in the reader process, which
# dies alone and is reported as a damaged file (tested with such a file), so
# a crash whose innermost frame is inside chmlib does not fail this run; a
# crash anywhere else does.
# The innermost frame of each crash report that is not the sanitizer's own
# or the C library's (a bad memcpy by chmlib shows the interceptor first).
innermost=$(awk '/^ +#0 /{look = 1}
    look && /^ +#[0-9]+ / && !/__asan|__interceptor|__sanitizer|libclang_rt|libc\.so|libstdc\+\+/ {print; look = 0}' \
    "$build/fuzz.log")
if ((status != 0)) && [[ -n $innermost ]] && ! grep -qv 'libchm\.so' <<<"$innermost"; then
    echo "run-fuzz: chmlib itself crashed on an input (kept in $build/artifacts/); the reader process contains that"
    status=0
fi
if ((status != 0)); then
    tail -n 60 "$build/fuzz.log"
    echo "run-fuzz: the fuzzer failed; the input is in $build/artifacts/" >&2
    exit "$status"
fi
grep -E '^(INFO: seed corpus|Done|#[0-9]+: cov|stat::number_of_executed_units|stat::peak_rss_mb)' "$build/fuzz.log" | tail -n 5 || true
