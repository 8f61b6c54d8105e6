# The automatic screenshot run under the X display: three real PNGs of the drawn frame, then exit 0.
source "$(dirname "$0")/common.bash"
[ -n "${DISPLAY:-}" ] || fail "needs an X display (the test script starts Xvfb)"
status=0
ULVENA_AUTOSHOT=1 timeout 600 "$BIN/ulvena" >stdout 2>stderr || status=$?
[ $status -eq 0 ] || fail "exit status $status"
[ ! -s stdout ] || fail "wrote to standard output"
saved=$(grep -c '^Screenshot saved: screenshots/shot_[0-9]*\.png$' stderr || true)
[ "$saved" -eq 3 ] || fail "expected 3 'Screenshot saved' lines, got $saved"
if grep -v -E '^(Screenshot saved: |Audio: no output device available, continuing without sound$)' stderr; then
  fail "unexpected lines on standard error"
fi
shots=$(ls screenshots/shot_*.png | wc -l)
[ "$shots" -ge 1 ] || fail "no PNG files"
for png in screenshots/shot_*.png; do
  read -r w h < <("$BIN/png-probe" "$png")
  [ "$w $h" = "1280 720" ] || fail "$png is ${w}x${h}"
done
# The frame's colour reaches the file in the right channel order: blue dominates the clear colour.
last=$(ls screenshots/shot_*.png | tail -n 1)
read -r r g b a < <("$BIN/png-probe" "$last" 640,360 | tail -n 1)
[ "$b" -gt "$r" ] && [ "$b" -gt "$g" ] && [ "$a" -eq 255 ] || fail "unexpected centre pixel $r $g $b $a"
echo "ok"
