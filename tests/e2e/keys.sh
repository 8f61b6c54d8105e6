# Keys typed into the real window walk title -> play -> pause -> outfit cycle -> quit to title -> quit.
# The mode after each step is read from the mode trace (ULVENA_MODE_TRACE) on standard error.
source "$(dirname "$0")/common.bash"
source "$(dirname "$0")/drive.bash"

start_game
focus_game
expect_line "$(trace Title 0 0 Dressed)"

keys Return                     # "New Game"
expect_line "$(trace Playing 0 0 Dressed)"
keys Escape
expect_line "$(trace Paused 0 0 Dressed)"
keys Down Return                # "Nude Mode" once
expect_line "$(trace Paused 0 1 Underwear)"
keys Return
expect_line "$(trace Paused 0 1 Alluring)"
# Volume and screenshot keys leave the mode alone. The trace prints only changes, so the check is that no trace
# line follows them: once the screenshot is saved, the frame that handled both keys has been traced.
traces=$(grep -c '^Trace: ' stderr)
keys minus F2
expect_line "Master volume: 90%"
expect_match '^Screenshot saved: '
sleep 0.5
[ "$(grep -c '^Trace: ' stderr)" -eq "$traces" ] ||
  fail "volume or screenshot key changed the mode: $(grep '^Trace: ' stderr | tail -n 1)"
keys Down Return                # "Quit to Title"
expect_line "$(trace Title 0 2 Alluring)"
keys Up                         # wraps from "New Game" to "Quit"
expect_line "$(trace Title 2 2 Alluring)"
keys Return

expect_exit_status_0
[ ! -s stdout ] || fail "wrote to standard output"
grep -q '^Screenshot saved: screenshots/shot_[0-9]*\.png$' stderr || fail "F2 saved no screenshot"
last=$(grep '^Trace: ' stderr | tail -n 1)
[ "$last" = "$(trace Title 2 2 Alluring)" ] || fail "unexpected last state: $last"

# "--nude" anywhere on the command line starts on the last outfit; Escape on the title screen quits.
start_game -- first --nude
focus_game
expect_line "$(trace Title 0 0 Nude)"
keys Escape
expect_exit_status_0 "after Escape on the title screen"
echo "ok"
