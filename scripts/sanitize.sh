#!/usr/bin/env bash
# Builds the game, its packages and the tests that need no display again under AddressSanitizer and
# UndefinedBehaviorSanitizer (into build-sanitize/) and runs those tests. Any report fails the run; only the leaks
# listed in scripts/lsan.supp are let go. The generated assets come from the normal build (build/), which this
# script brings up to date for them.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build-sanitize"
normal="$here/build"
# Set before the build too: test discovery runs instrumented binaries.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$here/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
[ -f "$normal/CMakeCache.txt" ] || cmake -S "$here" -B "$normal" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$normal" --target generated_assets -j "$(nproc)"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DULVENA_SANITIZE=ON \
      "-DULVENA_ASSETS_FROM=$normal" >/dev/null
cmake --build "$build" -j "$(nproc)"
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 900 -LE 'display|e2e|fuzz' "$@"
