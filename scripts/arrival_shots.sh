#!/usr/bin/env bash
# Screenshots of every first view: each level's spawn point and every arrival through a door, taken by the real
# game from the player's camera (ULVENA_LEVEL picks the level, ULVENA_ARRIVE the door the player comes through).
# Usage: scripts/arrival_shots.sh BUILD_DIR OUTPUT_DIR ["LEVEL FROM TURNS"...]
# Writes OUTPUT_DIR/<level>.png for the spawns and OUTPUT_DIR/<level>_from_<level>.png for the arrivals.
set -uo pipefail
usage='usage: scripts/arrival_shots.sh BUILD_DIR OUTPUT_DIR ["LEVEL FROM TURNS"...]'
[ "${1:-}" = --help ] && [ $# -eq 1 ] && { echo "$usage"; exit 0; }
if [ $# -lt 2 ] || [ ! -x "$1/ulvena" ]; then
  [ $# -ge 2 ] && echo "arrival_shots.sh: no game binary ulvena in $1" >&2
  echo "$usage" >&2
  exit 2
fi
BIN=$(cd "$1" && pwd)
OUT=$(mkdir -p "$2" && cd "$2" && pwd) || exit 1
source "$(dirname "$0")/xenv.sh"
command -v xdotool >/dev/null || { echo "xdotool missing (scripts/setup.sh installs it)" >&2; exit 1; }

# Level, the level the player comes from ("" for the spawn), and the camera's heading in 45-degree steps. The
# camera keeps its heading through a door, which the player walked into against its front: 0 (looking north, as
# at the start of a game) through a gate that faces south, 4 (looking south) through a gate that faces north.
views=(
  "ulvena - 0" "leaf_kingdom - 0" "twilight_kingdom - 0" "sweet_kingdom - 0" "shiver_kingdom - 0"
  "sand_kingdom - 0" "heat_kingdom - 0" "aqua_kingdom - 0"
  "ulvena leaf_kingdom 4" "ulvena sweet_kingdom 4" "ulvena shiver_kingdom 4" "ulvena sand_kingdom 4"
  "leaf_kingdom ulvena 0" "leaf_kingdom twilight_kingdom 4" "twilight_kingdom leaf_kingdom 0"
  "sweet_kingdom ulvena 0" "shiver_kingdom ulvena 0" "sand_kingdom ulvena 0" "sand_kingdom heat_kingdom 4"
  "sand_kingdom aqua_kingdom 4" "heat_kingdom sand_kingdom 0" "aqua_kingdom sand_kingdom 0"
)

# wait_for PATTERN: until the game's standard error holds a line matching the extended regular expression.
wait_for() {
  for _ in $(seq 300); do
    grep -qE "$1" stderr && return 0
    kill -0 "$game" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# One view, in a private working directory; fails when the camera did not reach its heading. The rig takes a turn
# only once the last has eased out: TURN_WAIT seconds between turns (longer on a slow or busy machine).
shoot() {
  local level=$1 from=$2 turns=$3 name=$1 work
  [ "$from" = - ] || name="${level}_from_${from}"
  work=$(mktemp -d /tmp/ulvena-shots.XXXXXX)
  (
    cd "$work"
    vars=(ULVENA_LEVEL="$level" ULVENA_MODE_TRACE=1 ULVENA_INPUT_DEBUG=1)
    [ "$from" = - ] || vars+=(ULVENA_ARRIVE="$from")
    env "${vars[@]}" timeout 300 "$BIN/ulvena" >stdout 2>stderr &
    game=$!
    trap 'kill $game 2>/dev/null || true' EXIT
    window=$(timeout 60 xdotool search --sync --name '^Ulvena Fenra$' | head -n 1)
    xdotool windowfocus --sync "$window"
    wait_for '^Trace: mode Title'
    sleep 0.5
    for _ in 1 2 3 4 5; do
      xdotool key Return # "New Game"
      wait_for '^Trace: mode Playing' && break
    done
    sleep 2.0 # the rig eases from the title's orbit back to its heading
    for ((i = 0; i < turns; i++)); do
      xdotool keydown q
      sleep 0.15
      xdotool keyup q
      sleep "$TURN_WAIT"
    done
    sleep 1.0
    xdotool key F2
    wait_for '^Screenshot saved: ' || { echo "$name: no screenshot" >&2; exit 1; }
    # A step forward afterwards makes the input trace tell the heading the picture was taken at.
    xdotool keydown w
    wait_for '^movement: ' || true
    xdotool keyup w
    yaw=$(grep -m 1 '^movement: ' stderr | sed -E 's/.* yaw: (-?[0-9.]+)$/\1/')
    awk -v y="${yaw:-nan}" -v t="$turns" 'BEGIN { d = y - t * 3.14159265 / 4; exit !(d < 0.05 && d > -0.05) }' ||
      { echo "$name: camera heading ${yaw:-unknown}, not $turns steps of 45 degrees" >&2; exit 1; }
    cp "$(sed -n 's/^Screenshot saved: //p' stderr | head -n 1)" "$OUT/$name.png"
  )
  local status=$?
  rm -rf "$work"
  [ $status -eq 0 ] && echo "$OUT/$name.png"
  return $status
}

[ $# -gt 2 ] && views=("${@:3}") # only the views named
for view in "${views[@]}"; do
  # Once more when a key went astray, then with three times the wait between turns for a slow frame rate.
  # shellcheck disable=SC2086
  TURN_WAIT=2.5 shoot $view || TURN_WAIT=2.5 shoot $view || TURN_WAIT=7.5 shoot $view
done
