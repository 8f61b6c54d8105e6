#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (under Xvfb when there is no display); then the tests
# that need no display once more, built with AddressSanitizer and UndefinedBehaviorSanitizer. Any failure in
# either run ends the script with a non-zero status.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/build.sh"
source "$here/scripts/xenv.sh"
cd "$here/build"
ctest --output-on-failure -j "$(nproc)" --timeout 900 "$@"
bash "$here/scripts/sanitize.sh"
# One minute of the soak run: the game played through its doors and fights with the real renderer; fails on a GPU
# error or on memory growth.
bash "$here/scripts/soak.sh" "$here/build" 60 8
