#!/usr/bin/env bash
# Builds the tests again under AddressSanitizer and UndefinedBehaviorSanitizer (into build-sanitize/) and runs
# those that need no display. Any report fails the run; only the leaks listed in scripts/lsan.supp are let go.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build-sanitize"
# Set before the build too: test discovery and the asset generators run instrumented binaries.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$here/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DULVENA_SANITIZE=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 900 -LE 'display|e2e|fuzz' "$@"
