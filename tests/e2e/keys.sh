# Keys typed into the real window walk title -> play -> pause -> outfit cycle -> quit to title -> quit.
# The mode after each step is read from the mode trace (ULVENA_MODE_TRACE) on standard error.
source "$(dirname "$0")/common.bash"
[ -n "${DISPLAY:-}" ] || fail "needs an X display (the test script starts Xvfb)"
command -v xdotool >/dev/null || fail "xdotool missing (scripts/setup.sh installs it)"

ULVENA_MODE_TRACE=1 timeout 300 "$BIN/ulvena" >stdout 2>stderr &
game=$!
trap 'kill $game 2>/dev/null || true' EXIT

# Waits until standard error holds the line (exactly), or fails after 60 s.
expect_line() {
  for _ in $(seq 600); do
    grep -qxF -- "$1" stderr && return 0
    kill -0 $game 2>/dev/null || fail "the game ended before printing: $1"
    sleep 0.1
  done
  fail "timed out waiting for: $1"
}
trace() { echo "Trace: mode $1, title menu $2, pause menu $3, outfit $4"; }
keys() { xdotool key --delay 60 "$@"; }

# Keys within 50 ms of a focus gain are dropped: wait well beyond that.
expect_window() {
  window=$(timeout 60 xdotool search --sync --name '^Ulvena Fenra$' | head -n 1 || true)
  [ -n "$window" ] || fail "no window titled Ulvena Fenra"
  xdotool windowfocus --sync "$window"
  sleep 0.3
}

expect_window
expect_line "$(trace Title 0 0 Dressed)"

keys Return                     # "New Game"
expect_line "$(trace Playing 0 0 Dressed)"
keys Escape
expect_line "$(trace Paused 0 0 Dressed)"
keys Down Return                # "Nude Mode" once
expect_line "$(trace Paused 0 1 Underwear)"
keys Return
expect_line "$(trace Paused 0 1 Alluring)"
keys minus F2                   # volume and screenshot keys leave the mode alone
expect_line "Master volume: 90%"
expect_line "$(trace Paused 0 1 Alluring)"
keys Down Return                # "Quit to Title"
expect_line "$(trace Title 0 2 Alluring)"
keys Up                         # wraps from "New Game" to "Quit"
expect_line "$(trace Title 2 2 Alluring)"
keys Return

status=0
wait $game || status=$?
trap - EXIT
[ $status -eq 0 ] || fail "exit status $status"
[ ! -s stdout ] || fail "wrote to standard output"
grep -q '^Screenshot saved: screenshots/shot_[0-9]*\.png$' stderr || fail "F2 saved no screenshot"
last=$(grep '^Trace: ' stderr | tail -n 1)
[ "$last" = "$(trace Title 2 2 Alluring)" ] || fail "unexpected last state: $last"

# "--nude" anywhere on the command line starts on the last outfit; Escape on the title screen quits.
ULVENA_MODE_TRACE=1 timeout 300 "$BIN/ulvena" first --nude >stdout 2>stderr &
game=$!
trap 'kill $game 2>/dev/null || true' EXIT
expect_window
expect_line "$(trace Title 0 0 Nude)"
keys Escape
status=0
wait $game || status=$?
trap - EXIT
[ $status -eq 0 ] || fail "exit status $status after Escape on the title screen"
echo "ok"
