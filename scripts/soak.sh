#!/usr/bin/env bash
# The soak run: the real game played through every door and fight under Xvfb for SECONDS (default 1800), with its
# report each minute on standard error. Usage: scripts/soak.sh [SECONDS [STEPS_PER_REDRAW [MAX_GROWTH_MIB]]]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/scripts/xenv.sh"
cd "$here/build"
./ulvena_soak "${1:-1800}" "${2:-1}" "${3:-64}"
