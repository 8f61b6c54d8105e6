# Shared by the end-to-end scripts that drive the game through its window (after common.bash): starting it
# with the mode trace, waiting for its lines, typing keys and checking how it ended.
[ -n "${DISPLAY:-}" ] || fail "needs an X display (the test script starts Xvfb)"
command -v xdotool >/dev/null || fail "xdotool missing (scripts/setup.sh installs it)"

# start_game [NAME=VALUE ...] [-- ARG ...]: starts the game with the mode trace on, the given environment and
# arguments, its output in ./stdout and ./stderr; it is killed if the script ends before it does.
start_game() {
  local vars=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do vars+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  env "${vars[@]}" ULVENA_MODE_TRACE=1 timeout 300 "$BIN/ulvena" "$@" >stdout 2>stderr &
  game=$!
  # Waits for it too, so that its window is gone before the next script looks for one.
  trap 'kill $game 2>/dev/null; wait $game 2>/dev/null || true' EXIT
}

# Focuses the window of the game this script started (timeout's child), not one another run may still hold open.
# Keys within 50 ms of a focus gain are dropped: it waits well beyond that.
focus_game() {
  local window pid=""
  for _ in $(seq 100); do
    pid=$(pgrep -P $game | head -n 1 || true)
    [ -n "$pid" ] && break
    sleep 0.1
  done
  [ -n "$pid" ] || fail "the game did not start"
  window=$(timeout 60 xdotool search --sync --pid "$pid" --name '^Ulvena Fenra$' | head -n 1 || true)
  [ -n "$window" ] || fail "no window titled Ulvena Fenra"
  xdotool windowfocus --sync "$window"
  sleep 0.3
}

# wait_for_lines GREP_FLAGS PATTERN N: until standard error holds at least N lines that grep matches with the
# flags, or fails after 60 s.
wait_for_lines() {
  for _ in $(seq 600); do
    [ "$(grep -c "$1" -- "$2" stderr || true)" -ge "$3" ] && return 0
    kill -0 $game 2>/dev/null || fail "the game ended before printing: $2"
    sleep 0.1
  done
  fail "timed out waiting for: $2"
}
# expect_line LINE [N]: the exact line, at least N times (default 1).
expect_line() { wait_for_lines -xF "$1" "${2:-1}"; }
# expect_match REGEX [N]: lines matching the extended regular expression, at least N times (default 1).
expect_match() { wait_for_lines -E "$1" "${2:-1}"; }

trace() { echo "Trace: mode $1, title menu $2, pause menu $3, outfit $4"; }
keys() { xdotool key --delay 60 "$@"; }

# expect_exit_status_0 [WHEN]: waits for the game to end by itself; it must end with status 0.
expect_exit_status_0() {
  local status=0
  wait $game || status=$?
  trap - EXIT
  [ $status -eq 0 ] || fail "exit status $status${1:+ $1}"
}
