# Keys typed into the real window: from the title into play, then the movement keys walk the player from the
# hub's spawn point around the fountain and north through the door to "leaf_kingdom". The input trace
# (ULVENA_INPUT_DEBUG) tells where the player is; the door's trace line tells that the level changed.
source "$(dirname "$0")/common.bash"
source "$(dirname "$0")/drive.bash"

start_game ULVENA_INPUT_DEBUG=1
focus_game
expect_line "$(trace Title 0 0 Dressed)"
keys Return                     # "New Game"
expect_line "$(trace Playing 0 0 Dressed)"

# The player's x and z from the last input trace line.
position() { grep '^movement: ' stderr | tail -n 1 | sed -E 's/.* player: \((-?[0-9.]+), (-?[0-9.]+)\).*/\1 \2/'; }
# walk KEY AXIS CMP LIMIT: holds KEY until the traced coordinate AXIS (x or z) compares CMP (ge or le) to LIMIT.
# A software GPU draws few frames a second: up to 300 s for each stretch.
walk() {
  xdotool keydown "$1"
  for _ in $(seq 3000); do
    kill -0 $game 2>/dev/null || fail "the game ended while walking"
    grep -q '^Door triggered at player position ' stderr && break
    read -r x z <<<"$(position)"
    local v=${x:-0}
    [ "$2" = z ] && v=${z:-0}
    if awk -v v="$v" -v l="$4" -v c="$3" 'BEGIN { exit !((c == "ge" && v >= l) || (c == "le" && v <= l)) }'; then
      xdotool keyup "$1"
      return 0
    fi
    sleep 0.1
  done
  xdotool keyup "$1"
  grep -q '^Door triggered at player position ' stderr || fail "stuck walking with $1 at $(position)"
}

walk a x ge 4        # the left key walks +x with the camera behind the player
grep -q '^movement: \[-1\.0, 0\.0\] player: (-2\.8, 1\.0) yaw: ' stderr || fail "no input trace from the spawn point"
walk w z ge 25       # past the fountain, up to the gate hall
walk d x le 0.3
# Into the door: the level changes on the way, and the walk goes on in the leaf level from 3 units in front of
# its door back to the hub.
xdotool keydown w
for _ in $(seq 3000); do
  grep -q '^Door triggered at player position ' stderr && break
  kill -0 $game 2>/dev/null || fail "the game ended while walking"
  sleep 0.1
done
line=$(grep -m 1 '^Door triggered at player position ' stderr || true)
[ -n "$line" ] || fail "no door triggered at $(position)"
[[ "$line" =~ ^Door\ triggered\ at\ player\ position\ Vector\ \{\ x:\ -?[0-9.e-]+,\ y:\ -?[0-9.e-]+,\ z:\ 3[2-4]\.[0-9]+\ \}:\ ulvena\ →\ leaf_kingdom$ ]] ||
  fail "unexpected door line: $line"
expect_match '^movement: \[0\.0, 1\.0\] player: \(-?0\.[0-9], -4[0-4]\.[0-9]\) yaw: '
xdotool keyup w
keys Escape
expect_line "$(trace Paused 0 0 Dressed)"
[ ! -s stdout ] || fail "wrote to standard output"
echo "ok"
