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
# The frame shows a lit scene, not a flat colour, and it reaches the file in the right channel order: the far
# part of the picture (top) is hazed towards the blue fog and sky, the ground near the camera (bottom) is not.
last=$(ls screenshots/shot_*.png | tail -n 1)
grid=()
for ((y = 10; y < 720; y += 40)); do for ((x = 20; x < 1280; x += 40)); do grid+=("$x,$y"); done; done
"$BIN/png-probe" "$last" "${grid[@]}" | tail -n +2 >grid.txt
distinct=$(awk '{ print int($1 / 16) "," int($2 / 16) "," int($3 / 16) }' grid.txt | sort -u | wc -l)
[ "$distinct" -ge 12 ] || fail "$last looks flat: $distinct distinct colours on a 32 x 18 grid"
awk '$4 != 255 { bad++ } END { exit bad > 0 }' grid.txt || fail "$last has pixels that are not opaque"
# Rows 0 and 17 of the grid: the top and the bottom band.
top_blue=$(head -n 32 grid.txt | awk '$3 > $1 { n++ } END { print n + 0 }')
[ "$top_blue" -ge 20 ] || fail "$last: only $top_blue of 32 top samples are bluer than red"
read -r top_bias bottom_bias < <(awk 'NR <= 32 { t += $3 - $1 } NR > 544 { b += $3 - $1 } END { print int(t / 32), int(b / 32) }' grid.txt)
[ "$top_bias" -gt "$bottom_bias" ] || fail "$last: the top ($top_bias) is not bluer than the bottom ($bottom_bias)"
# The player walks backwards between the three shots (steps 59, 94 and 129), so each picture shows another view:
# a good part of the grid changes from one shot to the next.
shots=(screenshots/shot_*.png)
for ((i = 0; i < ${#shots[@]}; i++)); do
  "$BIN/png-probe" "${shots[$i]}" "${grid[@]}" | tail -n +2 >"grid$i.txt"
done
for ((i = 1; i < ${#shots[@]}; i++)); do
  changed=$(paste -d ' ' "grid$((i - 1)).txt" "grid$i.txt" |
            awk '{ d = 0; for (c = 1; c <= 3; c++) { x = $c - $(c + 4); if (x < 0) x = -x; if (x > d) d = x } }
                 d > 24 { n++ } END { print n + 0 }')
  [ "$changed" -ge 40 ] || fail "${shots[$i]} barely differs from ${shots[$((i - 1))]}: $changed of 576 samples changed"
done
echo "ok"
