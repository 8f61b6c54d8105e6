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
# The sanitized game itself, through its doors and fights under Xvfb for half a minute of play: any report (a leak,
# an overflow, undefined behaviour) fails the run. The GPU, window and audio stacks unload libraries at exit;
# keeping them loaded lets LeakSanitizer name whatever they still hold (scripts/lsan.supp lists what is not ours).
echo "sanitize: the sanitized game through its doors" >&2
LD_PRELOAD="$build/libulvena_keep_loaded.so" ASAN_OPTIONS="$ASAN_OPTIONS:verify_asan_link_order=0" \
  bash "$here/scripts/soak.sh" "$build" 30 8
