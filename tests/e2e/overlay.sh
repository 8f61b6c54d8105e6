# The 2D overlay in real screenshots: F2 on the title screen and on the pause screen, checked by the colours of
# the heading, the buttons and the captions in the regions where they belong (1280 x 720, origin top left).
source "$(dirname "$0")/common.bash"
source "$(dirname "$0")/drive.bash"

start_game

# Prints how many points of the grid x0..x1, y0..y1 (step $5) lie within $9 of the colour ($6, $7, $8) in
# the PNG $PNG.
count_colour() {
  local x0=$1 y0=$2 x1=$3 y1=$4 step=$5 r=$6 g=$7 b=$8 tol=$9 points=()
  for ((y = y0; y <= y1; y += step)); do
    for ((x = x0; x <= x1; x += step)); do points+=("$x,$y"); done
  done
  "$BIN/png-probe" "$PNG" "${points[@]}" | tail -n +2 |
    awk -v r="$r" -v g="$g" -v b="$b" -v t="$tol" \
      'function d(a, c) { return a > c ? a - c : c - a }
       d($1, r) <= t && d($2, g) <= t && d($3, b) <= t { n++ } END { print n + 0 }'
}
# Fails unless at least $1 points of the region have the colour.
need() {
  local want=$1 what=$2
  shift 2
  local n
  n=$(count_colour "$@")
  [ "$n" -ge "$want" ] || fail "$what: $n of the expected colour in $PNG (wanted $want)"
}
shot() { grep '^Screenshot saved: ' stderr | sed -n "${1}p" | sed 's/^Screenshot saved: //'; }

focus_game
expect_line "$(trace Title 0 0 Dressed)"
keys F2
expect_match '^Screenshot saved: '

PNG=$(shot 1)
read -r w h < <("$BIN/png-probe" "$PNG")
[ "$w $h" = "1280 720" ] || fail "$PNG is ${w}x${h}"
# The heading "Ulvena Fenra" in its pale gold, centred 126 pixels below the middle.
need 40 "title heading" 500 470 780 502 2 242 230 178 40
# Three buttons 448 wide at 288, 360 and 432: the selected one filled gold, the others dark, all outlined.
need 30 "selected button fill" 700 276 860 300 4 235 196 78 30
need 30 "second button fill" 700 348 860 372 4 16 19 26 24
need 30 "third button fill" 700 420 860 444 4 16 19 26 24
need 20 "button outline" 416 300 864 460 2 208 208 224 40
# Captions: dark on the selected button, light on "Quit".
need 10 "selected caption" 424 278 560 298 2 32 24 16 40
need 10 "plain caption" 424 422 500 442 2 208 208 224 50
# Above and below the menu the dark bands dim the scene: dark pixels all over both.
need 120 "top band" 20 20 1260 200 40 55 55 55 55
need 120 "bottom band" 20 520 1260 700 40 55 55 55 55

keys Return
expect_line "$(trace Playing 0 0 Dressed)"
keys Escape
expect_line "$(trace Paused 0 0 Dressed)"
keys F2
expect_match '^Screenshot saved: ' 2

PNG=$(shot 2)
# "Paused" in white 194 pixels above the middle; the column of three buttons 384 wide centred 36 below it.
need 20 "pause heading" 590 150 690 182 2 230 230 230 40
need 30 "selected pause button" 700 322 820 344 4 235 196 78 40
need 30 "second pause button" 700 386 820 406 4 16 19 26 30
need 5 "outfit label" 740 386 820 406 1 208 208 224 60

keys Down Down Return           # "Quit to Title"
expect_line "$(trace Title 0 2 Dressed)"
keys Up Return                  # "Quit"
expect_exit_status_0
[ ! -s stdout ] || fail "wrote to standard output"
if grep -v -E '^(Screenshot saved: |Trace: |Audio: no output device available, continuing without sound$)' stderr; then
  fail "unexpected lines on standard error"
fi
echo "ok"
