# Keys typed into the real window: from the title into play, then W held walks the player from the hub's spawn
# point north through the door to "leaf_kingdom". The input trace and the door's trace line on standard error tell
# where the player went.
source "$(dirname "$0")/common.bash"
source "$(dirname "$0")/drive.bash"

start_game ULVENA_INPUT_DEBUG=1
focus_game
expect_line "$(trace Title 0 0 Dressed)"
keys Return                     # "New Game"
expect_line "$(trace Playing 0 0 Dressed)"

# A software GPU draws few frames a second: the walk of 41 units takes several hundred frame steps.
xdotool keydown w
found=""
for _ in $(seq 2400); do
  if grep -q '^Door triggered at player position ' stderr; then found=1; break; fi
  kill -0 $game 2>/dev/null || fail "the game ended while walking"
  sleep 0.1
done
xdotool keyup w
[ -n "$found" ] || fail "no door triggered within 240 s"

grep -q '^movement: \[0\.0, 1\.0\] player: (0\.0, -7\.0) yaw: ' stderr || fail "no input trace from the spawn point"
line=$(grep -m 1 '^Door triggered at player position ' stderr)
[[ "$line" =~ ^Door\ triggered\ at\ player\ position\ Vector\ \{\ x:\ -?[0-9.]+,\ y:\ -?[0-9.]+,\ z:\ 3[2-5]\.[0-9]+\ \}:\ ulvena\ →\ leaf_kingdom$ ]] ||
  fail "unexpected door line: $line"
# The walk goes on in the leaf level from 3 units in front of its door back to the hub.
expect_match '^movement: \[0\.0, 1\.0\] player: \(0\.0, -4[0-4]\.[0-9]\) yaw: '
keys Escape
expect_line "$(trace Paused 0 0 Dressed)"
kill $game 2>/dev/null || true
[ ! -s stdout ] || fail "wrote to standard output"
echo "ok"
