#!/usr/bin/env bash
# The soak run: the real game played through every door and fight under Xvfb for SECONDS (default 1800), with its
# report each minute on standard error.
usage="usage: scripts/soak.sh BUILD_DIR [SECONDS [STEPS_PER_REDRAW [MAX_GROWTH_MIB]]]"
set -euo pipefail
[ "${1:-}" = --help ] && [ $# -eq 1 ] && { echo "$usage"; exit 0; }
if [ $# -lt 1 ] || [ $# -gt 4 ] || [ ! -x "$1/ulvena_soak" ]; then
  [ $# -ge 1 ] && [ -d "$1" ] && echo "soak.sh: no ulvena_soak in $1 (build the ulvena_soak target)" >&2
  echo "$usage" >&2
  exit 2
fi
BIN=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/scripts/xenv.sh"
cd "$BIN"
./ulvena_soak "${2:-1800}" "${3:-1}" "${4:-64}"
