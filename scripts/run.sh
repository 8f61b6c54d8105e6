#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game. Without a display it runs under Xvfb with the
# automatic screenshot run and says where the screenshots went.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/build.sh"
headless=0
[ -z "${DISPLAY:-}" ] && headless=1
source "$here/scripts/xenv.sh"
cd "$here"
if [ $headless -eq 1 ]; then
  echo "No display: running under Xvfb ($DISPLAY) with ULVENA_AUTOSHOT=1" >&2
  status=0
  ULVENA_AUTOSHOT=1 "$here/build/ulvena" "$@" || status=$?
  echo "Screenshots are in $here/screenshots" >&2
  exit $status
fi
exec "$here/build/ulvena" "$@"
