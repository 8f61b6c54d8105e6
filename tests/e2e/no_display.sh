# Without a display the game prints one line and exits with status 1.
source "$(dirname "$0")/common.bash"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY "$BIN/ulvena" >stdout 2>stderr || status=$?
[ $status -eq 1 ] || fail "exit status $status, expected 1"
[ ! -s stdout ] || fail "wrote to standard output"
[ "$(wc -l <stderr)" -eq 1 ] || fail "expected exactly one line on standard error"
grep -q '^Failed to create event loop: ' stderr || fail "missing the event loop line"
echo "ok"
