#!/usr/bin/env bash
# Start-up time: starts the game RUNS times (default 10) under the current display (Xvfb when there is none)
# and prints the time from the start of the process to its first title frame (the first "Trace: mode Title"
# line of the mode trace), then min/median/max. Usage: scripts/startup_time.sh [BUILD_DIR [RUNS]]
# Pin it to cores to compare runs, e.g. taskset -c 0,1 bash scripts/startup_time.sh build 10
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
runs=${2:-10}
source "$here/scripts/xenv.sh"
work=$(mktemp -d /tmp/ulvena-startup.XXXXXX)
cd "$work"
times=()
for ((run = 1; run <= runs; run++)); do
  mkfifo "$work/err"
  start=$EPOCHREALTIME
  ULVENA_MODE_TRACE=1 "$build/ulvena" 2>"$work/err" >/dev/null &
  game=$!
  ms=""
  while IFS= read -r line; do
    if [[ -z $ms && $line == "Trace: mode Title"* ]]; then
      now=$EPOCHREALTIME
      ms=$(awk -v a="$start" -v b="$now" 'BEGIN { printf "%.0f", (b - a) * 1000 }')
      kill "$game" 2>/dev/null || true
    fi
  done <"$work/err"
  wait "$game" 2>/dev/null || true
  rm -f "$work/err"
  if [[ -z $ms ]]; then
    echo "run $run: no title frame" >&2
    exit 1
  fi
  echo "run $run: ${ms} ms to the first title frame"
  times+=("$ms")
done
rm -rf "$work"
printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END {
  printf "first title frame over %d runs: min %d ms, median %d ms, max %d ms\n", NR, v[1], v[int((NR + 1) / 2)], v[NR] }'
